// Running a command through the interpreter COMSPEC names: the tail, the
// interpreter's path, the hand-over of the machine and its take-back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "hostpc/core/memory_map.h"
#include "hostpc/kernel/dos_files.h"
#include "hostpc/shell/program_exec.h"
#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

using hostpc::kRomSeg;

// Takes a copy of 1024 bytes from linear address 0, 256 vectors of four bytes each. The length is
// given because the table may hold zero bytes, which would otherwise cut the string short.
std::string vector_table(TestPc& t) { return std::string(reinterpret_cast<char*>(t.pc().linear_memory(0)), 1024); }

// A vector keeps its offset in the lower word and its segment in the upper one: for vector 24h the
// offset is read at 90h and the segment at 92h.
FarPtr vector_of(TestPc& t, int v) {
    return FarPtr{t.pc().read16(static_cast<std::uint32_t>(v * 4 + 2)),
                  t.pc().read16(static_cast<std::uint32_t>(v * 4))};
}

// Compares segment and offset, not the byte they lead to: 1234:0010 and 1235:0000 both mean linear
// 12350h and still count as different. Where two spellings of one address should match, the tests
// compare linear() values instead.
bool same(FarPtr a, FarPtr b) { return a.seg == b.seg && a.off == b.off; }

// The DOS calls made from position `from` on.
std::vector<std::uint16_t> calls_since(TestPc& t, std::size_t from) {
    // `from` is a size of this same log noted earlier in the run, so it can't lie past the end; a
    // larger number would make the iterator invalid.
    const auto& calls = t.pc().dos().calls();
    return std::vector<std::uint16_t>(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end());
}

// A file that collects what a child writes to its standard output.
struct CapturedOutput {
    TempFolder folder;
    int fd = -1;
    // O_CLOEXEC keeps this descriptor itself from passing into a started program; a duplicate made
    // as its standard output does not inherit the flag. If the open fails, fd is negative and the
    // tests' comparison of the text shows it.
    CapturedOutput() { fd = ::open((folder.path() / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }
    ~CapturedOutput() { ::close(fd); }
    // Reads the file by its name, so the offset of fd, at which writing goes on, is not moved.
    std::string text() const { return folder.read("out"); }
};

// A PC whose Z:\COMMAND.COM records each tail and returns at once.
struct RecordingPc : TestPc {
    // The setting has to be in place before run() starts the machine, hence the constructor. Tests
    // that need a real host program or the interpreter's own messages use a plain TestPc.
    RecordingPc() { settings.record_commands = true; }
};

TEST(ChildTail, TheTailIsTheCountSwitchBlankTextAndCarriageReturn) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    // The lengths surround the cut at 124 bytes: 124 is kept whole, 125 loses one byte, and 256
    // and 300 would show a length that had been squeezed into one byte.
    for (const Case c :
         {Case{1, 1}, Case{31, 31}, Case{123, 123}, Case{124, 124}, Case{125, 124}, Case{256, 124}, Case{300, 124}}) {
        std::string text;
        // The running alphabet makes a shifted or dropped character visible, which a text of one
        // repeated letter would hide.
        for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('A' + i % 26));
        RecordingPc t;
        // Starts as FFh so that the check for zero below fails if the lambda ends before reading
        // the byte.
        std::uint8_t zero_behind = 0xFF;
        t.run([&](Runtime& rt) {
            run_command(rt, value_of(rt, text));
            // The scratch area holds the count at 0, "/C " at 1 to 3, the text from 4 and the
            // carriage return at 4 + kept. The byte behind that must be zero: for 124 kept
            // characters it is index 129.
            zero_behind = rt.scratch.bytes[5 + c.kept];
        });
        SCOPED_TRACE(c.length);
        EXPECT_EQ(t.error(), 0);
        ASSERT_EQ(t.commands().size(), 1u);
        // The count takes in the three characters of "/C " but not the carriage return: one
        // character gives 4, and 124 give 127.
        const std::string expected =
            std::string(1, static_cast<char>(c.kept + 3)) + "/C " + text.substr(0, c.kept) + "\r";
        EXPECT_EQ(t.commands()[0], expected);
        EXPECT_EQ(zero_behind, 0);
    }
}

TEST(ChildTail, TextsOf124And125BytesBothGiveTheCountByte127) {
    for (std::size_t length : {124u, 125u, 200u}) {
        RecordingPc t;
        t.run([&](Runtime& rt) { run_command(rt, value_of(rt, std::string(length, 'x'))); });
        ASSERT_EQ(t.commands().size(), 1u);
        EXPECT_EQ(static_cast<std::uint8_t>(t.commands()[0][0]), 127) << length;
    }
}

TEST(ChildTail, AnEmptyTextGivesTheEmptyTailWithoutTheSwitch) {
    RecordingPc t;
    t.run([&](Runtime& rt) { run_command(rt, str_empty()); });
    EXPECT_EQ(t.error(), 0);
    ASSERT_EQ(t.commands().size(), 1u);
    // The length 2 is needed: built from the bare literal, the string would end at its leading
    // zero byte and be empty.
    EXPECT_EQ(t.commands()[0], std::string("\0\r", 2));
}

TEST(ChildTail, EveryByteOfTheTextIsHandedOverAsItIs) {
    std::string text;
    // This makes 124 bytes, the most a tail keeps, so nothing is cut. The values run from 121 to
    // 244, with FFh in the thirteenth place, and so cover both sides of 80h, where a signed char
    // could go wrong.
    for (int b = 1; b < 125; ++b) text.push_back(static_cast<char>(b == 0x0D ? 0xFF : b + 120));
    RecordingPc t;
    t.run([&](Runtime& rt) { run_command(rt, value_of(rt, text)); });
    ASSERT_EQ(t.commands().size(), 1u);
    // Position 4 steps over the count and "/C ".
    EXPECT_EQ(t.commands()[0].substr(4, 124), text.substr(0, 124));
}

TEST(ChildInterpreter, TheComspecEntryIsFoundByItsExactName) {
    struct Case {
        std::vector<std::string> environment;
        std::uint16_t error;  // 0: the built-in interpreter was started
        const char* why;
    };
    // Two refusals are kept apart. Without a matching entry the error is kErrorArgument; a
    // matching entry with an empty path gets as far as looking for the file and gives
    // kErrorFileNotFound. The last case puts a good path in the next entry, so stepping over
    // blanks must not run across the zero that ends the bare name.
    const Case cases[] = {
        {{"COMSPEC=Z:\\COMMAND.COM"}, 0, "the usual entry"},
        {{"COMSPEC=   Z:\\COMMAND.COM"}, 0, "blanks after the = are stepped over"},
        {{"COMSPEC Z:\\COMMAND.COM"}, 0, "a blank after the name"},
        {{"PATH=C:\\", "COMSPEC=Z:\\COMMAND.COM", "COMSPEC=C:\\OTHER.COM"}, 0, "the first entry counts"},
        {{"comspec=Z:\\COMMAND.COM"}, kErrorArgument, "a lower-case name"},
        {{"Comspec=Z:\\COMMAND.COM"}, kErrorArgument, "a mixed-case name"},
        {{"COMSPECS=Z:\\COMMAND.COM"}, kErrorArgument, "a longer name"},
        {{"COMSPEC_2=Z:\\COMMAND.COM"}, kErrorArgument, "a longer name"},
        {{"X=COMSPEC=Z:\\COMMAND.COM"}, kErrorArgument, "the name inside a value"},
        {{}, kErrorArgument, "no environment entries"},
        {{"COMSPEC", "Z:\\COMMAND.COM"}, kErrorFileNotFound, "the bare name: an empty path, not the entry behind it"},
    };
    for (const auto& c : cases) {
        RecordingPc t;
        t.settings.environment = c.environment;
        t.run([&](Runtime& rt) { run_command(rt, value_of(rt, "DIR")); });
        SCOPED_TRACE(c.why);
        EXPECT_EQ(t.error(), c.error);
        // An error alone would not show that nothing was started; the empty record does.
        EXPECT_EQ(t.commands().size(), c.error == 0 ? 1u : 0u);
    }
}

TEST(ChildInterpreter, DosIsGivenThePathWhereItLiesInTheEnvironment) {
    RecordingPc t;
    t.settings.environment = {"PATH=Z:\\", "COMSPEC=  Z:\\COMMAND.COM"};
    t.run([&](Runtime& rt) { run_command(rt, value_of(rt, "DIR")); });
    const Regs& call = t.pc().exec().last_call();
    const std::uint32_t env = std::uint32_t{t.pc().environment_seg()} << 4;
    EXPECT_EQ(call.ax, 0x4B00);
    // The path must be pointed at in place, not copied elsewhere: "PATH=Z:\" takes 8 bytes and its
    // zero 1, then "COMSPEC=" and two blanks take 10, so DS:DX must lead to the environment's
    // start plus 19.
    EXPECT_EQ(linear(FarPtr{call.ds, call.dx}), env + std::strlen("PATH=Z:\\") + 1 + std::strlen("COMSPEC=  "));
}

TEST(ChildInterpreter, NoComspecIsError5WithNothingTaken) {
    TestPc t;
    t.settings.environment = {"PATH=Z:\\"};
    std::string table_at_start;
    std::size_t calls_before = 0, inits_before = 0;
    std::uint16_t block_before = 0;
    bool went_on = false;
    // The counts are taken inside the run because the runtime's own start has already made DOS
    // calls and set up the coprocessor by then; what follows them belongs to the command and the
    // end of the run.
    t.run([&](Runtime& rt) {
        table_at_start = vector_table(t);
        calls_before = t.pc().dos().calls().size();
        inits_before = t.pc().processor().fpu_inits.size();
        block_before = t.pc().dos().block_paragraphs();
        run_command(rt, value_of(rt, "PKZIP.EXE -z -q A.ZIP < C.TXT"));
        went_on = true;
    });
    EXPECT_FALSE(went_on);
    EXPECT_EQ(t.error(), kErrorArgument);
    // 4Ah resizes a memory block and 4B00h loads and runs a program. Neither may appear, since the
    // search for COMSPEC has to fail before the machine is handed over.
    for (auto call : calls_since(t, calls_before)) EXPECT_TRUE(call != 0x4A && call != 0x4B00) << std::hex << call;
    const auto& inits = t.pc().processor().fpu_inits;
    // 133Fh is the control word set for the child, so a count of zero shows that the hand-over had
    // not begun.
    EXPECT_EQ(std::count(inits.begin() + static_cast<std::ptrdiff_t>(inits_before), inits.end(), 0x133F), 0);
    EXPECT_EQ(t.pc().dos().block_paragraphs(), block_before);
    // The vectors went back once, at the end: every one is the BIOS's again.
    for (int v : {0x00, 0x02, 0x04, 0x09, 0x24, 0x34, 0x3E})
        EXPECT_TRUE(t.pc().is_bios_handler(static_cast<std::uint8_t>(v))) << v;
    (void)table_at_start;
}

TEST(ChildInterpreter, AMissingInterpreterIsError53AfterEverythingWasTakenBack) {
    TestPc t;
    // The interpreter is named by a full host path to a file that was not created, so the entry is
    // found and the failure comes from DOS itself, after the hand-over.
    t.settings.environment = {"COMSPEC=" + (t.drive_c.path() / "MISSING.COM").string()};
    std::size_t calls_before = 0, inits_before = 0;
    std::uint16_t shape_before = 0;
    bool went_on = false;
    t.run([&](Runtime& rt) {
        calls_before = t.pc().dos().calls().size();
        inits_before = t.pc().processor().fpu_inits.size();
        shape_before = t.pc().video().cursor_shape();
        run_command(rt, value_of(rt, "DIR"));
        went_on = true;
    });
    EXPECT_FALSE(went_on);
    EXPECT_EQ(t.error(), kErrorFileNotFound);
    // Shrunk, the call, DOS asked for the error, then the block grown back in two calls.
    auto calls = calls_since(t, calls_before);
    // Other DOS calls, such as those at the end of the run, are dropped so that the order of these
    // three can be compared exactly.
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](std::uint16_t c) { return c != 0x4A && c != 0x4B00 && c != 0x59; }),
                calls.end());
    EXPECT_EQ(calls, (std::vector<std::uint16_t>{0x4A, 0x4B00, 0x59, 0x4A, 0x4A}));
    // The block reaches from the PSP to the top of memory again, so the failed call cost the
    // program no memory.
    EXPECT_EQ(t.pc().dos().block_paragraphs(), t.pc().memory_top_seg() - t.pc().psp_seg());
    const auto& inits = t.pc().processor().fpu_inits;
    const std::vector<std::uint16_t> since(inits.begin() + static_cast<std::ptrdiff_t>(inits_before), inits.end());
    // Stops the test here if an entry is absent, because the next lines index both. 133Fh belongs
    // to the hand-over and 1332h to the take-back, in that order.
    ASSERT_GE(since.size(), 2u);
    EXPECT_EQ(since[0], 0x133F);
    EXPECT_EQ(since[1], 0x1332);
    // Taken back before the report: the give-back at the end leaves the BIOS's.
    for (int v : {0x00, 0x02, 0x04, 0x09, 0x24, 0x34, 0x3E})
        EXPECT_TRUE(t.pc().is_bios_handler(static_cast<std::uint8_t>(v))) << v;
    (void)shape_before;
}

TEST(ChildInterpreter, DosRefusalsBecomeRunTimeErrors) {
    struct Case {
        const char* what;
        std::uint16_t error;
    };
    const Case cases[] = {{"missing", kErrorFileNotFound},
                          {"missing folder", kErrorPathNotFound},
                          {"no program", kErrorUnclassified},
                          {"folder", kErrorNoAccess}};
    // An error ends the run, so each case needs a PC of its own. The path starts as the missing
    // file, and the other cases replace it with a path into a folder that does not exist, a text
    // file named .COM, or a folder.
    for (const auto& c : cases) {
        TestPc t;
        const auto folder = t.drive_c.path();
        t.drive_c.write("DATA.COM", "not a program");
        std::filesystem::create_directories(folder / "SUB");
        std::string path = (folder / "MISSING.COM").string();
        if (std::string(c.what) == "missing folder") path = (folder / "NOWHERE" / "X.COM").string();
        if (std::string(c.what) == "no program") path = (folder / "DATA.COM").string();
        if (std::string(c.what) == "folder") path = (folder / "SUB").string();
        t.settings.environment = {"COMSPEC=" + path};
        t.run([&](Runtime& rt) { run_command(rt, value_of(rt, "DIR")); });
        EXPECT_EQ(t.error(), c.error) << c.what;
    }
}

TEST(ChildInterpreter, TooLittleMemoryForTheInterpreterIsError7) {
    // One string area and nothing above it: the shrink leaves no room for a child.
    RecordingPc t;
    // Must be set before run(), which lays out the memory.
    t.memory_after_data = StringSpace::area_paragraphs;
    t.run([&](Runtime& rt) { run_command(rt, value_of(rt, "DIR")); });
    EXPECT_EQ(t.error(), kErrorOutOfMemory);
    EXPECT_TRUE(t.commands().empty());

    // The counter-check: the same command with one more string area succeeds, so the error above
    // comes from the lack of memory and not from the rest of the set-up.
    RecordingPc roomy;
    roomy.memory_after_data = 2 * StringSpace::area_paragraphs;
    roomy.run([&](Runtime& rt) { run_command(rt, value_of(rt, "DIR")); });
    EXPECT_EQ(roomy.error(), 0);
    EXPECT_EQ(roomy.commands().size(), 1u);
}

TEST(ChildHandOver, TheChildRunsWithTheMachineHandedOver) {
    RecordingPc t;
    std::uint16_t block_during = 0, control_during = 0, expected_block = 0;
    // The -1 cannot come from a counter, so a hook that did not run fails the checks instead of
    // passing as zero.
    int saves_during = -1, restores_during = -1;
    bool keyboard_theirs = false, critical_ours = false;
    FarPtr critical_ours_address{};
    // The hook is called inside run_command, after the hand-over and before the take-back. It just
    // notes what it sees; the comparisons wait until the run is over.
    t.settings.child_hook = [&](const std::string&) {
        block_during = t.pc().dos().block_paragraphs();
        control_during = t.pc().fpu_control();
        saves_during = t.pc().processor().stack_saves;
        restores_during = t.pc().processor().stack_restores;
        // Vectors 00h, 09h and 3Eh are the BIOS's while the child runs, but 24h stays with the
        // runtime, so that a critical error in the child still reaches it.
        keyboard_theirs = t.pc().is_bios_handler(0x09) && t.pc().is_bios_handler(0x00) && t.pc().is_bios_handler(0x3E);
        critical_ours = same(vector_of(t, 0x24), critical_ours_address);
    };
    t.run([&](Runtime& rt) {
        // Read inside the run, once the runtime has installed its handler, and before the command,
        // so there is an address to compare with during the child.
        critical_ours_address = vector_of(t, 0x24);
        // The text is made before the top of the string space is read, so that the expected size
        // counts whatever room the string took.
        const StrValue text = value_of(rt, "DIR");
        expected_block = static_cast<std::uint16_t>(str_space_top(rt) - rt.facts.psp_seg);
        run_command(rt, text);
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(block_during, expected_block);
    EXPECT_EQ(control_during, 0x133F);
    // One save and no restore while the child runs; the restore that completes the pair is counted
    // after the run.
    EXPECT_EQ(saves_during, 1);
    EXPECT_EQ(restores_during, 0);
    EXPECT_EQ(t.pc().processor().stack_restores, 1);
    EXPECT_TRUE(keyboard_theirs);
    EXPECT_TRUE(critical_ours);
    // Without this, two empty vectors would be equal and the check above would pass with no
    // handler installed.
    EXPECT_NE(critical_ours_address.seg, 0);
}

TEST(ChildHandOver, TheParameterBlockNamesTheEnvironmentTheTailAndNoFileControlBlocks) {
    RecordingPc t;
    std::string block;
    t.settings.child_hook = [&](const std::string&) {
        const Regs& call = t.pc().exec().last_call();
        // The block is copied while the call is in progress. Its 14 bytes are the environment's
        // segment and three far pointers of four bytes: the tail and the two file control blocks.
        block.assign(reinterpret_cast<char*>(t.pc().memory(FarPtr{call.es, call.bx})), 14);
    };
    FarPtr scratch{};
    t.run([&](Runtime& rt) {
        scratch = rt.pc->far_address(rt.scratch.bytes);
        run_command(rt, value_of(rt, "DIR"));
    });
    ASSERT_EQ(block.size(), 14u);
    // Words lie low byte first. The bytes go through an unsigned type because a negative char
    // would spread its sign into the upper half.
    auto word = [&](int at) {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(block[at]) |
                                          static_cast<std::uint8_t>(block[at + 1]) << 8);
    };
    EXPECT_EQ(word(0), t.pc().read16((std::uint32_t{t.pc().psp_seg()} << 4) + 0x2C));
    EXPECT_EQ(word(0), t.pc().environment_seg());
    // The segment is at 4 and the offset at 2. The linear addresses are compared since different
    // segment and offset pairs can name the same byte.
    EXPECT_EQ(linear(FarPtr{word(4), word(2)}), linear(scratch));
    for (int at : {6, 8, 10, 12}) EXPECT_EQ(word(at), 0xFFFF) << at;
}

TEST(ChildTakeBack, OurHandlersComeBackAndTheChildsKeyboardHandlerIsPassedOn) {
    RecordingPc t;
    // Any address will do as long as it is not the runtime's; nothing is called through it.
    const FarPtr childs_keyboard{0x1234, 0x0010};
    std::string ours_before;
    t.settings.child_hook = [&](const std::string&) {
        // A child that installs its own keyboard handler and leaves it there.
        t.pc().write16(0x09 * 4, childs_keyboard.off);
        t.pc().write16(0x09 * 4 + 2, childs_keyboard.seg);
    };
    FarPtr held_for_keyboard{};
    std::string ours_after;
    t.run([&](Runtime& rt) {
        ours_before = vector_table(t);
        run_command(rt, value_of(rt, "DIR"));
        ours_after = vector_table(t);
        // Looks up the slot by vector number, so the order of the slots does not matter. If none
        // is for 09h, the address stays 0:0 and the check after the run fails.
        for (int i = 0; i < VectorSave::count; ++i) {
            if (rt.vectors.vector[i] == 0x09) held_for_keyboard = rt.vectors.held[i];
        }
    });
    EXPECT_EQ(t.error(), 0);
    // The child's handler is gone from the table but must be kept in the held slot, as the one to
    // pass on to; the table alone would look the same if it had been lost.
    EXPECT_EQ(ours_after, ours_before);
    EXPECT_TRUE(same(held_for_keyboard, childs_keyboard));
    const auto& inits = t.pc().processor().fpu_inits;
    ASSERT_GE(inits.size(), 2u);
    EXPECT_EQ(std::count(inits.begin(), inits.end(), 0x133F), 1);
}

TEST(ChildTakeBack, ACriticalErrorDuringTheCallFailsItEvenWhenDosSucceeded) {
    RecordingPc t;
    t.settings.child_hook = [&](const std::string&) {
        // The hook reports the critical error and returns, so the child itself ends normally. The
        // failure must therefore come from what the handler noted during the call.
        t.pc().dos().critical_error(2, 0x02, hostpc::Transfer::reading);
    };
    bool went_on = false;
    t.run([&](Runtime& rt) {
        run_command(rt, value_of(rt, "DIR"));
        went_on = true;
    });
    // The error is raised inside run_command, without a later call of check_pending_error.
    EXPECT_FALSE(went_on);
    EXPECT_EQ(t.error(), kErrorNotReady);  // drive not ready
}

TEST(ChildTakeBack, ABlockThatCannotGrowBackLowersTheStringSpaceLimit) {
    RecordingPc t;
    std::uint16_t lowered_top = 0;
    t.settings.child_hook = [&](const std::string&) {
        // A child that stayed resident: DOS has less to give back.
        lowered_top = static_cast<std::uint16_t>(t.pc().memory_top_seg() - 0x1000);
        t.pc().set_memory_top_seg(lowered_top);
    };
    std::uint16_t end_after = 0;
    t.run([&](Runtime& rt) {
        run_command(rt, value_of(rt, "DIR"));
        // Read right after the command, while the run is still going. Losing 1000h paragraphs, 64
        // KB, is not an error: the limit of the string space comes down to the new top.
        end_after = rt.strings.end_seg;
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(end_after, lowered_top);
}

TEST(ChildTimer, TheTimerIsSetOnlyWhenItIsNotInItsStandardStateAlready) {
    for (bool standard : {true, false}) {
        RecordingPc t;
        std::size_t writes_before = 0, writes_after = 0;
        t.run([&](Runtime& rt) {
            // Overrides what the runtime found at its start, so both branches can be tested on the
            // same machine.
            rt.facts.timer_standard = standard;
            writes_before = t.pc().processor().port_writes.size();
            run_command(rt, value_of(rt, "DIR"));
            writes_after = t.pc().processor().port_writes.size();
        });
        // The count is taken just around the command, so port writes from the start do not matter.
        // Equal counts are required for `true`, and at least one write for `false`.
        EXPECT_EQ(writes_after == writes_before, standard) << standard;
    }
}

TEST(ChildPending, APendingErrorIsRaisedByTheCheckAndOnlyThen) {
    for (std::uint16_t pending : {std::uint16_t{0}, std::uint16_t{kErrorDivision}}) {
        RecordingPc t;
        bool went_on = false;
        t.run([&](Runtime& rt) {
            rt.error.pending_error = pending;
            run_command(rt, value_of(rt, "DIR"));
            check_pending_error(rt);
            went_on = true;
        });
        EXPECT_EQ(went_on, pending == 0);
        EXPECT_EQ(t.error(), pending);
        // The command ran in both cases, so run_command leaves an error that was already pending
        // alone, and the check after it is what ends the run.
        EXPECT_EQ(t.commands().size(), 1u);
    }
}

TEST(ChildBuiltin, AProgramThatCannotBeFoundLeavesTheInterpretersMessageAndTheRunGoesOn) {
    TestPc t;
    CapturedOutput out;
    t.settings.stdout_fd = out.fd;
    int returned = 0;
    t.run([&](Runtime& rt) {
        run_command(rt, value_of(rt, "NOSUCH.EXE -z -q A.ZIP"));
        // Counts the returns one by one: 2 shows that neither command ended the run, which the
        // text of the messages alone would not.
        ++returned;
        run_command(rt, value_of(rt, "NOSUCH.EXE -z -q B.ZIP"));
        ++returned;
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(returned, 2);
    EXPECT_EQ(out.text(), "Bad command or file name\nBad command or file name\n");
}

TEST(ChildBuiltin, TheProgramFoundRunsWithItsArgumentsAndItsExitCodeIsKept) {
    TestPc t;
    CapturedOutput out;
    t.settings.stdout_fd = out.fd;
    const TempFolder programs;
    // The file is named in small letters and called as SHOW.SH, so the search must ignore case.
    // The script prints its argument count first, which shows that the two blanks between the
    // words made no empty argument.
    const auto script = programs.write("show.sh", "#!/bin/sh\necho \"$# $1 $2\"\nexit 3\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    t.settings.program_folder = programs.path();
    std::uint16_t code = 0;
    t.run([&](Runtime& rt) {
        run_command(rt, value_of(rt, "SHOW.SH one  two"));
        Regs r{};
        // DOS call 4Dh gives the child's exit code in AL and the way it ended in AH. Comparing the
        // whole of AX with 3 also requires AH to be 0, a normal end.
        r.ax = 0x4D00;
        rt.pc->int86(0x21, r);
        code = r.ax;
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(out.text(), "2 one two\n");
    EXPECT_EQ(code, 3);
}

TEST(ChildHostInterpreter, AComspecHostProgramGetsTheWordsOfTheTailInTheCurrentFolder) {
    TestPc t;
    CapturedOutput out;
    t.settings.stdout_fd = out.fd;
    const TempFolder programs;
    // "$*" joins the arguments with single blanks, so the double blank before -q disappears, while
    // "<" arrives as an ordinary word and redirects nothing. pwd -P resolves symbolic links, which
    // is why the expected folder is made canonical too.
    const auto script = programs.write("shell", "#!/bin/sh\necho \"$*\"\npwd -P\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    t.settings.environment = {"COMSPEC=" + script.string()};
    t.run([&](Runtime& rt) { run_command(rt, value_of(rt, "PKZIP.EXE -z  -q A.ZIP < C.TXT")); });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(out.text(), "/C PKZIP.EXE -z -q A.ZIP < C.TXT\n" +
                              std::filesystem::weakly_canonical(t.drive_c.path()).string() + "\n");
}

TEST(ChildScreen, TheNextOutputStartsAtTheProgramsOwnPositionNotTheChilds) {
    RecordingPc t;
    int child_row = 0, child_column = 0;
    t.settings.child_hook = [&](const std::string&) {
        // The child moves the cursor elsewhere, through the BIOS.
        Regs r{};
        // BIOS function 02h counts from zero, with the row in DH and the column in DL: 14h and 10h
        // are row 20 and column 16, which the test PC reports as 21 and 17.
        r.ax = 0x0200;
        r.bx = 0;
        r.dx = 0x1410;  // row 21, column 17
        t.pc().int86(0x10, r);
        child_row = t.cursor_row();
        child_column = t.cursor_column();
    };
    int row = 0, column = 0;
    t.run([&](Runtime& rt) {
        rt.screen.row = 5;
        rt.screen.column = 7;
        screen_write(rt, reinterpret_cast<const std::uint8_t*>("ab"), 2);
        // The position behind "ab" is read from the runtime, not worked out here; the Z written
        // after the command must land exactly there.
        row = rt.screen.row;
        column = rt.screen.column;
        run_command(rt, value_of(rt, "DIR"));
        screen_write(rt, reinterpret_cast<const std::uint8_t*>("Z"), 1);
    });
    EXPECT_EQ(t.character(row, column), 'Z');
    // Makes sure that the child really moved the cursor; otherwise the check of the Z would prove
    // nothing.
    EXPECT_EQ(child_row, 21);
    EXPECT_EQ(child_column, 17);
}

}  // namespace
}  // namespace zum::test
