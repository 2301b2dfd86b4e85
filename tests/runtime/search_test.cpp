// The archive search over the 8.3 views of host folders.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hostpc/kernel/short_names.h"
#include "tests/support/case_names.h"
#include "tests/support/files_helpers.h"

namespace zum::test {
namespace {

// Every name a search delivers, up to the empty one, then a few calls more.
std::vector<std::string> all_names(Runtime& rt, const std::string& pattern, std::uint16_t mask,
                                   int empty_calls_after = 1) {
    std::vector<std::string> names;
    // An empty name ends the loop, so a search that delivers N names costs one search_first and N
    // calls of search_next before the extra calls begin.
    std::string name = take(rt, search_first(rt, value_of(rt, pattern), mask));
    while (!name.empty()) {
        names.push_back(name);
        name = take(rt, search_next(rt));
    }
    for (int i = 0; i < empty_calls_after; ++i) {
        // A name that turns up after the end goes into the list as a marker, so a caller that
        // compares the list, its size or its emptiness fails without a check of its own.
        if (!take(rt, search_next(rt)).empty()) names.push_back("(something after the end)");
    }
    return names;
}

// Here search_first itself gives the empty value, and the 2 asks for two calls of search_next on
// top. README.TXT is there so that the pattern, not an empty folder, is what leaves nothing to
// deliver.
TEST(Search, NoMatchGivesTheEmptyValueTwice) {
    TestPc t;
    t.drive_c.write("README.TXT", "x");
    std::vector<std::string> names;
    t.run([&](Runtime& rt) { names = all_names(rt, "*.ZIP", 0, 2); });
    EXPECT_EQ(t.error(), 0);
    EXPECT_TRUE(names.empty());
}

TEST(Search, ThreeArchivesInOrderThenEmptyOnEveryFurtherCall) {
    TestPc t;
    // Written out of order, so the sorted result cannot come from the order of creation.
    for (const char* name : {"C.ZIP", "A.ZIP", "NOTE.TXT", "B.ZIP"}) t.drive_c.write(name, "x");
    std::vector<std::string> names;
    t.run([&](Runtime& rt) { names = all_names(rt, "*.ZIP", 0, 3); });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}));
    // After search_first gives A.ZIP, three calls of search_next give B.ZIP, C.ZIP and the empty
    // value, and all_names makes three more: 3 + 3 = 6 calls of function 4Fh.
    EXPECT_EQ(calls_of(t, 0x4F), 6);  // DOS is asked again each time
}

TEST(Search, NamesComeAsTheHostStoresThemLowerCaseIncluded) {
    TestPc t;
    t.drive_c.write("low.zip", "x");
    t.drive_c.write("Mixed.Zip", "x");
    std::vector<std::string> names;
    t.run([&](Runtime& rt) { names = all_names(rt, "*.ZIP", 0); });
    // The pattern matches whatever the case, but the order goes by character code: 'M' (4Dh) comes
    // before 'l' (6Ch), so Mixed.Zip is first.
    EXPECT_EQ(names, (std::vector<std::string>{"Mixed.Zip", "low.zip"}));
}

TEST(Search, ALongHostNameIsDeliveredAsAnAliasThatOpensTheSameFile) {
    TestPc t;
    // The first field ends at the comma, so reading SUMMER back through the alias proves that the
    // open reached this very file.
    t.drive_c.write("Summer Photos 2024.zip", "SUMMER,1\r\n");
    std::vector<std::string> names;
    std::string field;
    t.run([&](Runtime& rt) {
        names = all_names(rt, "*.ZIP", 0);
        // Indexing an empty list would be undefined, so the open is skipped unless there is
        // exactly one name; the comparison after the run then reports what came instead.
        if (names.size() == 1) {
            file_open_input(rt, value_of(rt, names[0]), 1);
            field = read_field(rt, 1);
        }
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"SUMMER~1.ZIP"}));
    EXPECT_EQ(field, "SUMMER");
}

TEST(Search, ANameDosCouldNotCarryIsNeverDeliveredAsItIs) {
    TestPc t;
    // Each name breaks the 8.3 form in one way: a space, a reserved character, a second dot or
    // bytes beyond ASCII. In the last one the t ends the hex escape before it; a hex digit in that
    // place would be read as part of the escape.
    const std::vector<std::string> odd = {"a b.zip", "x<y.zip", "x>y.zip",  "p|q.zip",      "r;s.zip",
                                          "t+u.zip", "v=w.zip", "q\"r.zip", "two.dots.zip", "\xc3\xa9t\xc3\xa9.zip"};
    for (const auto& name : odd) t.drive_c.write(name, "x");
    std::vector<std::string> names;
    t.run([&](Runtime& rt) { names = all_names(rt, "*.ZIP", 0); });
    EXPECT_EQ(t.error(), 0);
    // None may be dropped for its odd name: ten files, ten names. The later checks mean nothing if
    // some are missing, hence ASSERT.
    ASSERT_EQ(names.size(), odd.size());
    for (const auto& name : names) {
        EXPECT_TRUE(hostpc::is_dos_name(name)) << name;
        // The set holds the space and the punctuation used above; the second dot and the bytes
        // beyond ASCII are left to is_dos_name.
        EXPECT_EQ(name.find_first_of(" <>|;+=\""), std::string::npos) << name;
    }
    // Each alias leads back to its own host file.
    std::sort(names.begin(), names.end());
    // unique drops only equal neighbours, which is why the list is sorted first; getting the end
    // back means that no two files share an alias.
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

// To DOS both names are ABC.ZIP, so neither could be opened without doubt under it. The host
// folder must tell case apart, or the second write would land in the first file.
TEST(Search, NamesDifferingOnlyInCaseBothGetAliases) {
    TestPc t;
    t.drive_c.write("ABC.ZIP", "upper");
    t.drive_c.write("abc.zip", "lower");
    std::vector<std::string> names;
    std::vector<std::string> fields;
    t.run([&](Runtime& rt) {
        names = all_names(rt, "*.ZIP", 0);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Each name gets a file number of its own, 1 and 2, as the first file is not closed
            // before the second is opened.
            file_open_input(rt, value_of(rt, names[i]), static_cast<FileNumber>(i + 1));
            fields.push_back(read_field(rt, static_cast<FileNumber>(i + 1)));
        }
    });
    EXPECT_EQ(names, (std::vector<std::string>{"ABC~1.ZIP", "ABC~2.ZIP"}));
    EXPECT_EQ(fields, (std::vector<std::string>{"upper", "lower"}));
}

// Entries that are no regular file or folder, and dot-files.
void make_odd_entries(const std::filesystem::path& folder) {
    // Each entry but the link's target carries an odd trait, and all end in .zip, so the pattern
    // *.ZIP alone would not keep them out.
    std::ofstream(folder / ".hidden.zip") << "x";
    ::mkfifo((folder / "fifo.zip").c_str(), 0600);
    // Making a link does not need its target, and nothing creates "nowhere", so this one stays
    // dangling.
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling.zip");
    // Binding a Unix socket to a path makes an entry in the folder, and that entry stays after the
    // socket is closed.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder / "sock.zip").string();
    // The address was zeroed, and one byte less than the field is copied, so the path keeps its
    // terminating zero.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Without the socket's entry the expected lists would be wrong for a reason unrelated to the
    // search, so the run stops here.
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    ::close(s);
    std::ofstream(folder / "real.zip") << "x";
    // This link leads to a regular file, so it counts as one and is delivered under its own name,
    // even with mask 0.
    std::filesystem::create_symlink(folder / "real.zip", folder / "link.zip");
}

TEST(Search, DotFilesFifosSocketsAndDanglingLinksAreLeftOutWithMask0) {
    TestPc t;
    make_odd_entries(t.drive_c.path());
    std::vector<std::string> plain, hidden_too, system_too;
    t.run([&](Runtime& rt) {
        // The mask adds kinds of entries to the plain files and does not replace them: 02h adds
        // the hidden dot-file, 04h the fifo and the socket, and link.zip and real.zip come every
        // time. For the dot-file only the count of 3 is checked, not the name it is given.
        plain = all_names(rt, "*.ZIP", 0);
        hidden_too = all_names(rt, "*.ZIP", 0x02);
        system_too = all_names(rt, "*.ZIP", 0x04);
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(plain, (std::vector<std::string>{"link.zip", "real.zip"}));
    // They are there, with the attributes that keep them out; a link that leads
    // nowhere is not there at all.
    EXPECT_EQ(hidden_too.size(), 3u);
    EXPECT_EQ(system_too, (std::vector<std::string>{"fifo.zip", "link.zip", "real.zip", "sock.zip"}));
}

TEST(Search, Mask10hDeliversFoldersButNeverDotOrDotDot) {
    TestPc t;
    std::filesystem::create_directories(t.drive_c.path() / "TOP" / "INNER");
    t.drive_c.write("TOP/FILE.TXT", "x");
    std::vector<std::string> names;
    std::string first_from_dos;
    t.run([&](Runtime& rt) {
        dir_change(rt, value_of(rt, "TOP"));
        names = all_names(rt, "*.*", 0x10);
        // DOS itself delivers "." first in a folder below the root.
        const FarPtr pattern = rt.pc->far_address(rt.scratch.bytes);
        // Four bytes: the three of the pattern and the zero that ends it for DOS.
        std::memcpy(rt.scratch.bytes, "*.*", 4);
        Regs r{};
        // Function 4Eh, find first, takes the attribute mask in CX and the pattern's address in
        // DS:DX.
        r.ax = 0x4E00;
        r.cx = 0x10;
        r.ds = pattern.seg;
        r.dx = pattern.off;
        rt.pc->int86(0x21, r);
        // The raw call names no place for its result. It lands in the search's own record because
        // all_names, run just before, left the transfer area set there, so the two must keep this
        // order.
        first_from_dos = reinterpret_cast<const char*>(rt.search.record.name);
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(first_from_dos, ".");
    EXPECT_EQ(names, (std::vector<std::string>{"FILE.TXT", "INNER"}));
}

TEST(Search, ADriveOrFolderAloneMeansAllItsFiles) {
    TestPc t;
    t.drive_c.write("SUB/ONE.TXT", "x");
    t.drive_c.write("SUB/TWO", "x");
    t.drive_c.write("TOP.TXT", "x");
    std::vector<std::string> in_sub, on_drive;
    t.run([&](Runtime& rt) {
        // TWO has no extension and still comes, so a bare folder stands for every name and not
        // just for those with a dot and something after it.
        in_sub = all_names(rt, "SUB\\", 0);
        dir_change(rt, value_of(rt, "SUB"));
        // Back to the root, so that "C:" lists the root: TOP.TXT comes, the files in SUB do not,
        // and SUB itself is a folder, which mask 0 leaves out.
        dir_change(rt, value_of(rt, "\\"));
        on_drive = all_names(rt, "C:", 0);
    });
    EXPECT_EQ(in_sub, (std::vector<std::string>{"ONE.TXT", "TWO"}));
    EXPECT_EQ(on_drive, (std::vector<std::string>{"TOP.TXT"}));
}

TEST(Search, GoesOnCorrectlyAfterTheDtaWasChangedBetweenCalls) {
    TestPc t;
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) t.drive_c.write(name, "x");
    t.drive_c.write("OTHER/X.TXT", "x");
    std::vector<std::string> names;
    // A DOS search record is 43 bytes long, with the zero-ended name at offset 30.
    std::uint8_t other_dta[43] = {};
    t.run([&](Runtime& rt) {
        names.push_back(take(rt, search_first(rt, value_of(rt, "*.ZIP"), 0)));
        // What a child program might do: its own transfer area and its own search.
        const FarPtr dta = rt.pc->far_address(rt.scratch.bytes + 64);
        Regs r{};
        // Function 1Ah sets the transfer area to DS:DX. From here on DOS writes its results there,
        // until the search sets its own again.
        r.ax = 0x1A00;
        r.ds = dta.seg;
        r.dx = dta.off;
        rt.pc->int86(0x21, r);
        const FarPtr pattern = rt.pc->far_address(rt.scratch.bytes);
        // Nine characters and the terminating zero.
        std::memcpy(rt.scratch.bytes, "OTHER\\*.*", 10);
        // Cleared, so that nothing is left over from the call before and CX, the attribute mask,
        // is 0.
        r = Regs{};
        r.ax = 0x4E00;
        r.ds = pattern.seg;
        r.dx = pattern.off;
        rt.pc->int86(0x21, r);
        // Kept to prove, after the run, that the foreign search really found X.TXT; otherwise the
        // test could pass without any disturbance.
        std::memcpy(other_dta, rt.scratch.bytes + 64, 43);
        std::string name;
        while (!(name = take(rt, search_next(rt))).empty()) names.push_back(name);
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(other_dta + 30), "X.TXT");
    EXPECT_EQ(names, (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}));
    // One for search_first, one for the foreign call above, and three for the calls of search_next
    // that give B.ZIP, C.ZIP and the empty value.
    EXPECT_EQ(calls_of(t, 0x1A), 1 + 1 + 3);  // set before every call of the search
}

TEST(Search, AVolumeLabelSearchYieldsOneNameAndAsksDosNoMore) {
    TestPc t;
    t.drive_c.write("A.ZIP", "x");
    std::string label, after;
    t.run([&](Runtime& rt) {
        // The label bit 08h wins over the folder and read-only bits beside it: the one name is the
        // label, as its attribute shows, and A.ZIP does not come although *.* fits it.
        label = take(rt, search_first(rt, value_of(rt, "*.*"), 0x08 | 0x10 | 0x01));
        after = take(rt, search_next(rt));
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_FALSE(label.empty());
    // A label is no file name and must not be turned into an alias.
    EXPECT_EQ(label.find('~'), std::string::npos);
    EXPECT_EQ(t.rt().search.record.attribute, 0x08);
    EXPECT_EQ(after, "");
    // search_next gave its empty value without a single find-next call.
    EXPECT_EQ(calls_of(t, 0x4F), 0);
}

TEST(Search, SearchNextBeforeAnySearchRaises5) {
    TestPc t;
    t.run([&](Runtime& rt) { take(rt, search_next(rt)); });
    EXPECT_EQ(t.error(), kErrorArgument);
}

TEST(Search, AMissingFolderRaises76AndAMissingDrive76) {
    for (const char* pattern : {"NODIR\\*.ZIP", "Q:*.ZIP"}) {
        // A fresh PC for each pattern, so neither the error nor the search state of the first can
        // pass for that of the second.
        TestPc t;
        t.run([&](Runtime& rt) { take(rt, search_first(rt, value_of(rt, pattern), 0)); });
        EXPECT_EQ(t.error(), kErrorPathNotFound) << pattern;
        // A search that fails at its start must not count as one that search_next could go on
        // with.
        EXPECT_FALSE(t.rt().search.active) << pattern;
    }
}

TEST(Search, ReadOnlyAndArchiveMarksKeepNoFileOut) {
    TestPc t;
    const auto file = t.drive_c.write("RO.ZIP", "x");
    // Only the owner's read permission is left, which the PC shows as the read-only attribute.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    std::vector<std::string> names;
    std::uint8_t attribute = 0;
    t.run([&](Runtime& rt) {
        names.push_back(take(rt, search_first(rt, value_of(rt, "*.ZIP"), 0)));
        attribute = rt.search.record.attribute;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"RO.ZIP"}));
    // 20h for archive plus 01h for read-only; mask 0 asks for neither, and the file comes all the
    // same.
    EXPECT_EQ(attribute, 0x21);
}

// A folder that changes between two calls of one search: the search goes on after
// the name it delivered last, so an entry there throughout is delivered exactly
// once, one added behind its place never, one added ahead of it once.
struct ChangeCase {
    // Serves twice: printed when a case fails, and turned into the test's name by case_name.
    const char* description;
    std::function<void(TestPc&)> change;  // made after B.ZIP is delivered
    std::vector<std::string> expected;
};

// The test library finds this by the namespace of ChangeCase, so it must stay beside the type;
// without it a failing case would be shown as raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.description; }

class SearchInAChangingFolder : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(SearchInAChangingFolder, EveryEntryThereThroughoutComesOnce) {
    TestPc t;
    for (const char* name : {"B.ZIP", "D.ZIP", "F.ZIP", "H.ZIP"}) t.drive_c.write(name, "x");
    std::vector<std::string> names;
    t.run([&](Runtime& rt) {
        // The change must come after this call, as every case counts its places from B.ZIP.
        names.push_back(take(rt, search_first(rt, value_of(rt, "*.ZIP"), 0)));
        GetParam().change(t);
        std::string name;
        while (!(name = take(rt, search_next(rt))).empty()) names.push_back(name);
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(names, GetParam().expected);
}

namespace fs = std::filesystem;

// The cases tell a search that remembers a name from one that counts entries. With B.ZIP removed,
// the second entry is F.ZIP, so a count would skip D.ZIP; with A.ZIP and AA.ZIP added, the second
// entry is AA.ZIP, which must not come.
INSTANTIATE_TEST_SUITE_P(
    Search, SearchInAChangingFolder,
    ::testing::Values(ChangeCase{"nothing changes", [](TestPc&) {}, {"B.ZIP", "D.ZIP", "F.ZIP", "H.ZIP"}},
                      ChangeCase{"the delivered entry is removed",
                                 [](TestPc& pc) { fs::remove(pc.drive_c.path() / "B.ZIP"); },
                                 {"B.ZIP", "D.ZIP", "F.ZIP", "H.ZIP"}},
                      ChangeCase{"the next entry is removed",
                                 [](TestPc& pc) { fs::remove(pc.drive_c.path() / "D.ZIP"); },
                                 {"B.ZIP", "F.ZIP", "H.ZIP"}},
                      ChangeCase{"entries are added behind the place",
                                 [](TestPc& pc) {
                                     pc.drive_c.write("A.ZIP", "x");
                                     pc.drive_c.write("AA.ZIP", "x");
                                 },
                                 {"B.ZIP", "D.ZIP", "F.ZIP", "H.ZIP"}},
                      ChangeCase{"entries are added ahead of the place",
                                 [](TestPc& pc) {
                                     // C.ZIP falls between the delivered B.ZIP and D.ZIP, Z.ZIP
                                     // after the last entry: both are still ahead.
                                     pc.drive_c.write("C.ZIP", "x");
                                     pc.drive_c.write("Z.ZIP", "x");
                                 },
                                 {"B.ZIP", "C.ZIP", "D.ZIP", "F.ZIP", "H.ZIP", "Z.ZIP"}},
                      ChangeCase{
                          "an entry ahead is renamed to a name behind",
                          [](TestPc& pc) { fs::rename(pc.drive_c.path() / "F.ZIP", pc.drive_c.path() / "A.ZIP"); },
                          {"B.ZIP", "D.ZIP", "H.ZIP"}},
                      ChangeCase{"temporary files come and go behind and ahead",
                                 [](TestPc& pc) {
                                     // None of these fits *.ZIP, not even the last, which has .ZIP
                                     // in its middle, so the delivered list must be the same as
                                     // with no change.
                                     for (const char* name : {"A.TMP", "C.TMP", "ziAB12", ".B.ZIP.journal"})
                                         pc.drive_c.write(name, "x");
                                     fs::remove(pc.drive_c.path() / "C.TMP");
                                 },
                                 {"B.ZIP", "D.ZIP", "F.ZIP", "H.ZIP"}}),
    [](const auto& each) { return case_name(each.param.description); });

// A search that was pushed out of the kernel's table by newer ones finds no more
// files, as one that has run out; the newest go on.
TEST(Search, ASearchPushedOutByManyNewerOnesFindsNoMoreFiles) {
    TestPc t;
    for (const char* name : {"A.ZIP", "B.ZIP"}) t.drive_c.write(name, "x");
    std::vector<std::string> first_again, last_again;
    t.run([&](Runtime& rt) {
        const FarPtr dta = rt.pc->far_address(&rt.search.record);
        // The raw calls below need the transfer area at the search record, and no search_first has
        // run here to set it.
        Regs set{};
        set.ax = 0x1A00;
        set.ds = dta.seg;
        set.dx = dta.off;
        rt.pc->int86(0x21, set);
        const FarPtr pattern = rt.pc->far_address(rt.scratch.bytes);
        std::memcpy(rt.scratch.bytes, "*.ZIP", 6);
        // 257 searches are opened and none is run to its end. The test then asks the oldest and
        // the newest, so it sees that the first has gone but not how many others have.
        std::vector<std::array<std::uint8_t, 43>> records(257);
        for (auto& record : records) {
            Regs r{};
            r.ax = 0x4E00;
            r.ds = pattern.seg;
            r.dx = pattern.off;
            rt.pc->int86(0x21, r);
            // Every find-first writes over the same record, so each one is copied out before the
            // next.
            std::memcpy(record.data(), &rt.search.record, 43);
        }
        // Goes on with any one of the searches: DOS finds its place from the record in the
        // transfer area, so the saved copy is put back before function 4Fh is called.
        auto next_of = [&](std::array<std::uint8_t, 43>& record) {
            std::memcpy(&rt.search.record, record.data(), 43);
            Regs r{};
            r.ax = 0x4F00;
            rt.pc->int86(0x21, r);
            // On failure the carry flag is set and AX holds the error code; 18 is DOS's "no more
            // files", so an ended search reads "error 18".
            return r.carry ? std::string("error ") + std::to_string(r.ax)
                           : std::string(reinterpret_cast<const char*>(rt.search.record.name));
        };
        first_again.push_back(next_of(records.front()));
        last_again.push_back(next_of(records.back()));
    });
    EXPECT_EQ(first_again, std::vector<std::string>{"error 18"});
    // Each find-first had already delivered A.ZIP, so the newest search goes on with B.ZIP.
    EXPECT_EQ(last_again, std::vector<std::string>{"B.ZIP"});
}

}  // namespace
}  // namespace zum::test
