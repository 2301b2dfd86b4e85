// Opening, closing and the refusals of sequential input; devices of the run time
// and of DOS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/files_helpers.h"

namespace zum::test {
namespace {

struct OpenCase {
    const char* name;
    ErrorCode error;
};

// GoogleTest finds this overload by the argument's type. Without it the parameter would be printed
// as raw bytes, among them a pointer that can differ from run to run.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class OpenRefusal : public ::testing::TestWithParam<OpenCase> {};

// The count of live values is taken before the name is made, so finding it unchanged shows that
// both the name's value and the file's record were given back.
TEST_P(OpenRefusal, RaisesItsNumberAndLeavesNothingOpen) {
    const OpenCase c = GetParam();
    TestPc t;
    t.drive_c.write("THERE.TXT", "A\r\n");
    // Writing into SUB creates the folder, which the case "SUB" then tries to open as a file.
    // THERE.TXT likewise gives "TH?RE.TXT" and "*.TXT" something to match, so their refusal is due
    // to the wildcard and not to a missing file.
    t.drive_c.write("SUB/IN.TXT", "A\r\n");
    std::uint16_t live_before = 0;
    t.run([&](Runtime& rt) {
        live_before = rt.strings.live_values;
        file_open_input(rt, value_of(rt, c.name), 1);
    });
    EXPECT_EQ(t.error(), c.error) << c.name;
    // The record of a failed open is released and out of the list.
    EXPECT_EQ(t.rt().files.head.seg, 0);
    EXPECT_EQ(t.rt().strings.live_values, live_before);
}

// The device cases show that a name counts up to its colon, in either case of letters: "null:x" is
// refused like "NULL:", and "com4:9600" like "COM1:". A missing folder or drive gives
// kErrorPathNotFound, a missing file in an existing folder kErrorFileNotFound.
INSTANTIATE_TEST_SUITE_P(
    Names, OpenRefusal,
    ::testing::Values(OpenCase{"", kErrorUnusableName}, OpenCase{"*", kErrorUnusableName},
                      OpenCase{"TH?RE.TXT", kErrorUnusableName}, OpenCase{"*.TXT", kErrorUnusableName},
                      OpenCase{"NULL:", kErrorModeConflict}, OpenCase{"null:x", kErrorModeConflict},
                      OpenCase{"SCRN:", kErrorModeConflict}, OpenCase{"CONS:", kErrorModeConflict},
                      OpenCase{"LPT1:", kErrorModeConflict}, OpenCase{"LPT3:FILE", kErrorModeConflict},
                      OpenCase{"COM1:", kErrorNoSerialPort}, OpenCase{"com4:9600", kErrorNoSerialPort},
                      OpenCase{"MISSING.TXT", kErrorFileNotFound}, OpenCase{"NODIR\\THERE.TXT", kErrorPathNotFound},
                      OpenCase{"C:\\NODIR\\X.TXT", kErrorPathNotFound}, OpenCase{"SUB", kErrorNoAccess},
                      OpenCase{"Q:\\X.TXT", kErrorPathNotFound}),
    [](const ::testing::TestParamInfo<OpenCase>& param_info) { return value_name(param_info.param.name); });

TEST(OpenRefusal, TheRunTimesOwnDevicesNeverReachDos) {
    TestPc t;
    t.run([&](Runtime& rt) { file_open_input(rt, value_of(rt, "COM2:"), 1); });
    EXPECT_EQ(t.error(), kErrorNoSerialPort);
    // 3Dh is the DOS function that opens a file; a count of 0 shows that the name was refused
    // before DOS was asked.
    EXPECT_EQ(calls_of(t, 0x3D), 0);
}

TEST(OpenClose, OpeningANumberTwiceRaises55) {
    TestPc t;
    t.drive_c.write("A.TXT", "A\r\n");
    t.drive_c.write("B.TXT", "B\r\n");
    bool first_opened = false;
    t.run([&](Runtime& rt) {
        file_open_input(rt, value_of(rt, "A.TXT"), 7);
        // This is reached only if the first opening succeeded, so the error must come from the
        // second use of number 7.
        first_opened = true;
        file_open_input(rt, value_of(rt, "B.TXT"), 7);
    });
    EXPECT_TRUE(first_opened);
    EXPECT_EQ(t.error(), kErrorNumberInUse);
}

TEST(OpenClose, ClosingANumberNotOpenDoesNothingAndFieldsOfItRaise52) {
    TestPc t;
    t.drive_c.write("A.TXT", "A\r\n");
    std::string field;
    t.run([&](Runtime& rt) {
        file_close(rt, 9);
        file_open_input(rt, value_of(rt, "A.TXT"), 1);
        field = read_field(rt, 1);
        file_close(rt, 1);
        // The second close finds number 1 already gone and must not raise, or the read below would
        // never be reached.
        file_close(rt, 1);
        read_field(rt, 1);
    });
    EXPECT_EQ(field, "A");
    EXPECT_EQ(t.error(), kErrorNotOpen);
    // Three closes were asked for, but only one had an open file behind it, so DOS function 3Eh is
    // called once.
    EXPECT_EQ(calls_of(t, 0x3E), 1);
}

TEST(OpenClose, RecordsListTheLatestFirstAndCloseAllEmptiesTheList) {
    TestPc t;
    t.drive_c.write("A.TXT", "first\r\n");
    t.drive_c.write("B.TXT", "second\r\n");
    std::vector<FileNumber> order;
    std::uint16_t live_open = 0, live_before = 0, live_after = 0;
    std::string a, b;
    t.run([&](Runtime& rt) {
        live_before = rt.strings.live_values;
        file_open_input(rt, value_of(rt, "A.TXT"), 1);
        // The lower-case name must find B.TXT.
        file_open_input(rt, value_of(rt, "b.txt"), 2);
        live_open = rt.strings.live_values;
        // The list is a chain of far pointers inside the PC's memory, ended by 0:0. Each record is
        // reached through memory() and its successor is put together from next_seg and next_off.
        for (FarPtr at = rt.files.head; at.seg != 0 || at.off != 0;) {
            const auto* f = reinterpret_cast<const FileControl*>(rt.pc->memory(at));
            EXPECT_EQ(f->mode, 0x81);
            EXPECT_EQ(f->access, 0);
            EXPECT_EQ(f->buffer_length, 128);
            EXPECT_EQ(f->kind, static_cast<std::uint16_t>(FileKind::disk));
            order.push_back(f->number);
            at = FarPtr{f->next_seg, f->next_off};
        }
        // The files are read in the opposite order to their opening, which shows that each record
        // keeps a buffer and position of its own.
        b = read_field(rt, 2);
        a = read_field(rt, 1);
        file_close_all(rt);
        live_after = rt.strings.live_values;
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(order, (std::vector<FileNumber>{2, 1}));
    EXPECT_EQ(a, "first");
    EXPECT_EQ(b, "second");
    EXPECT_EQ(live_open, live_before + 2);  // a record counts as one value
    EXPECT_EQ(live_after, live_before);
    // Both closes come from file_close_all; the end of the program finds the list empty and adds
    // none.
    EXPECT_EQ(calls_of(t, 0x3E), 2);
}

TEST(OpenClose, ProgramEndClosesWhatIsStillOpen) {
    TestPc t;
    t.drive_c.write("A.TXT", "A\r\n");
    t.run([&](Runtime& rt) { file_open_input(rt, value_of(rt, "A.TXT"), 1); });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(calls_of(t, 0x3E), 1);
    EXPECT_EQ(t.rt().files.head.seg, 0);
}

// A pipe that stands in for the keyboard and DOS's standard input.
struct InputPipe {
    int fds[2] = {-1, -1};
    explicit InputPipe(const std::string& text) {
        if (::pipe(fds) != 0) std::abort();
        // The whole text is written before anyone reads, so it has to fit into the pipe. The
        // writing end is closed afterwards, which lets a reader see the end of the input instead
        // of waiting for more.
        if (::write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
        ::close(fds[1]);
    }
    ~InputPipe() { ::close(fds[0]); }
};

TEST(Devices, KybdReadsKeystrokesThroughFunction07h) {
    // These are nine bytes. The two blanks are skipped and the tab is dropped, so the comma ends
    // ABC and the carriage return ends D; the look behind the return makes the tenth call. The
    // pipe is declared before the PC and so outlives it.
    InputPipe keys("  AB\tC,D\r");
    TestPc t;
    t.settings.stdin_fd = keys.fds[0];
    std::vector<std::string> got;
    t.run([&](Runtime& rt) {
        file_open_input(rt, value_of(rt, "kybd:whatever"), 3);
        got.push_back(read_field(rt, 3));
        got.push_back(read_field(rt, 3));
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(got, (std::vector<std::string>{"ABC", "D"}));
    EXPECT_EQ(calls_of(t, 0x3D), 0);
    // One keystroke per byte, and one more after the carriage return: the reader
    // looks for a line feed behind it, and a keystroke looked at is used up.
    EXPECT_EQ(calls_of(t, 0x07), 10);
}

TEST(Devices, DosDevicesAreReadInRawModeOneByteAtATime) {
    InputPipe input("X,Y");
    TestPc t;
    t.settings.stdin_fd = input.fds[0];
    std::vector<std::string> got;
    t.run([&](Runtime& rt) {
        // CON is a device even with a drive and folder in front of it.
        file_open_input(rt, value_of(rt, "C:\\CON"), 4);
        const auto* f = reinterpret_cast<const FileControl*>(rt.pc->memory(rt.files.head));
        EXPECT_EQ(f->kind, static_cast<std::uint16_t>(FileKind::dos_device));
        EXPECT_NE(f->device_info & 0x80, 0);
        got.push_back(read_field(rt, 4));
        got.push_back(read_field(rt, 4));
        // Both fields are used up by now, so this third read is the one that raises the end of the
        // file.
        read_field(rt, 4);
    });
    // At the end of its input the device reports it through bit 6.
    EXPECT_EQ(t.error(), kErrorEndOfFile);
    EXPECT_EQ(got, (std::vector<std::string>{"X", "Y"}));
    // calls_of is given the whole of AX here, function 44h with subfunction 01h. Raw mode is set
    // once, not again for each of the three reads.
    EXPECT_EQ(calls_of(t, 0x4401), 1);
}

// Standard input that is no terminal can be read only once: CON read from it gives
// every opening the same bytes from their start; one that held nothing is a device
// with nothing to read (error 75), refused at its opening, and the PC says why.
TEST(Devices, ConReadFromAStreamGivesEveryOpeningTheSameBytes) {
    InputPipe input("NOTICE,\r\n");
    TestPc t;
    t.settings.stdin_fd = input.fds[0];
    std::vector<std::string> got;
    t.run([&](Runtime& rt) {
        // Each pass reads only up to the comma. If an opening went on where the last one stopped,
        // the second pass would deliver the empty field before the CR LF instead of NOTICE.
        for (int i = 0; i < 3; ++i) {
            file_open_input(rt, value_of(rt, "CON"), 4);
            got.push_back(read_field(rt, 4));
            file_close(rt, 4);
        }
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(got, (std::vector<std::string>{"NOTICE", "NOTICE", "NOTICE"}));
    EXPECT_TRUE(t.record().refusals.empty());
}

TEST(Devices, ConReadFromAnEmptyStreamIsRefusedAtItsOpening) {
    InputPipe input("");
    TestPc t;
    t.settings.stdin_fd = input.fds[0];
    t.run([&](Runtime& rt) { file_open_input(rt, value_of(rt, "CON:"), 4); });
    EXPECT_EQ(t.error(), kErrorNoAccess);
    // This has to be an ASSERT, since the next line takes the first element.
    ASSERT_EQ(t.record().refusals.size(), 1u);
    EXPECT_NE(t.record().refusals[0].find("held nothing"), std::string::npos);
}

TEST(Devices, NulInAnyFolderIsADeviceAtItsEnd) {
    TestPc t;
    // The file only serves to create the folder SUB; NUL.TXT itself is never written.
    t.drive_c.write("SUB/A.TXT", "");
    t.run([&](Runtime& rt) {
        file_open_input(rt, value_of(rt, "SUB\\NUL.TXT"), 1);
        read_field(rt, 1);
    });
    EXPECT_EQ(t.error(), kErrorEndOfFile);
    // NUL says it is not at its end, then gives no byte to the one read asked of it.
    EXPECT_EQ(calls_of(t, 0x3F), 1);
}

TEST(OpenClose, TheCommentFileOpensAgainAfterEveryClose) {
    TestPc t;
    t.drive_c.write("C.TXT", "comment");
    t.run([&](Runtime& rt) {
        // The same number is used in every pass, so a close that left its record in the list would
        // make the next opening raise kErrorNumberInUse. The equal counts below show that each
        // opening was matched by one close in DOS.
        for (int i = 0; i < 50; ++i) {
            file_open_input(rt, value_of(rt, "C.TXT"), 2);
            file_close(rt, 2);
        }
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(calls_of(t, 0x3D), 50);
    EXPECT_EQ(calls_of(t, 0x3E), 50);
}

}  // namespace
}  // namespace zum::test
