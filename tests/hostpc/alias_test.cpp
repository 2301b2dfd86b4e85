// The 8.3 aliases of a folder's names, checked against the plain way of giving
// them (try ~1, ~2, ... from 1 for every name, kept here as the reference) over
// many random and hostile folders: the kernel's faster way must give exactly the
// same name to every entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hostpc/kernel/drives.h"
#include "hostpc/kernel/short_names.h"
#include "machine/bytes.h"

namespace zum::test {
namespace {

using hostpc::upper;

// The reference: aliases as they were first given, one try after another.
namespace reference {

bool is_dos_char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    for (const char* p = "!#$%&'()-@^_`{}~"; *p != 0; ++p) {
        if (c == static_cast<unsigned char>(*p)) return true;
    }
    return false;
}

std::string alias_part(const std::string& part, std::size_t limit) {
    std::string out;
    for (char ch : part) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '.') continue;
        out += is_dos_char(c) ? upper_ascii(ch) : '_';
        if (out.size() == limit) break;
    }
    return out;
}

std::string make_alias(const std::string& host_name, int n) {
    std::string stem = host_name;
    std::string extension;
    const std::size_t last_dot = host_name.rfind('.');
    if (last_dot != std::string::npos && last_dot != 0 && last_dot + 1 < host_name.size()) {
        stem = host_name.substr(0, last_dot);
        const std::string whole = host_name.substr(last_dot + 1);
        extension = alias_part(whole, 3);
        // An extension cut or changed on its way into the alias is marked, never
        // passed off as one the host name has.
        if (extension != upper(whole)) extension = alias_part(whole, 2) + "~";
    }
    const std::string tail = "~" + std::to_string(n);
    std::string base = alias_part(stem, 8 - tail.size());
    if (base.empty()) base = "_";
    if (base[0] == '-') base[0] = '_';
    return base + tail + (extension.empty() ? "" : "." + extension);
}

std::vector<std::string> dos_names_of(const std::vector<std::string>& names) {
    std::map<std::string, int> by_upper;
    for (const auto& name : names) ++by_upper[upper(name)];
    std::set<std::string> taken;
    std::vector<std::string> dos(names.size());
    std::vector<std::size_t> need_alias;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const bool shown_as_is =
            hostpc::is_dos_name(name) && hostpc::Drives::device_of(name) == hostpc::DosDevice::none && name[0] != '-';
        if (shown_as_is && by_upper[upper(name)] == 1) {
            dos[i] = name;
            taken.insert(upper(name));
        } else {
            need_alias.push_back(i);
        }
    }
    for (std::size_t i : need_alias) {
        for (int n = 1;; ++n) {
            std::string alias = make_alias(names[i], n);
            if (taken.insert(alias).second) {
                dos[i] = alias;
                break;
            }
        }
    }
    return dos;
}

}  // namespace reference

// A folder's listing: distinct names, sorted, none of them "." or "..".
std::vector<std::string> listing_of(std::set<std::string> names) {
    names.erase("");
    names.erase(".");
    names.erase("..");
    return {names.begin(), names.end()};
}

void expect_same_aliases(const std::vector<std::string>& names, const std::string& folder) {
    const auto expected = reference::dos_names_of(names);
    const auto got = hostpc::dos_names_of(names);
    ASSERT_EQ(got.size(), names.size()) << folder;
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(got[i], expected[i]) << folder << ": host name \"" << names[i] << "\" (" << names.size() << " names)";
    }
}

std::string random_case(std::mt19937& random, std::string s) {
    for (char& c : s) {
        if (random() % 2 == 0)
            c = upper_ascii(c);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Names made of pieces that collide in every way the aliases can: stems that share
// their first alias characters, alias-looking names that are valid 8.3 names in
// either case, devices, names beginning with "-", blanks and full stops that the
// alias leaves out, bytes DOS does not take, extensions too long or none.
std::string random_name(std::mt19937& random) {
    static const std::vector<std::string> stems = {
        "Summer Photos",
        "summer photos",
        "SUMMER",
        "Summe",
        "SummerX",
        "SUMMER~1",
        "summer~12",
        "-dash",
        "-",
        "ab",
        "a",
        "",
        " ",
        "..",
        "~",
        "A~1",
        "ABCDEF~1",
        "abc def",
        "CON",
        "nul",
        "Lpt1",
        "com3",
        "aux",
        "PRN",
        "\xc3\xa9t\xc3\xa9",
        "x+y",
        "[a]",
        "tab\t",
        "a.b",
        "SUMME~10",
        "SUMM~100",
        "_",
        "SUMMER_",
        "summ er",
        "S.U.M.M.E.R",
        "ABCDEFGH",
        "abcdefghi",
    };
    static const std::vector<std::string> extensions = {"",  ".zip", ".ZIP", ".Zip", ".txt", ".ZIPX", ".tar.gz",
                                                        ".", ".z",   ". ",   ".~1",  ".z p", ".-",    ".ZI+"};
    std::string name = stems[random() % stems.size()];
    if (random() % 3 != 0) name += std::to_string(random() % (random() % 2 == 0 ? 10 : 1000));
    if (random() % 4 == 0) name += random() % 2 == 0 ? " " : "~" + std::to_string(random() % 120);
    name += extensions[random() % extensions.size()];
    return random() % 3 == 0 ? random_case(random, name) : name;
}

TEST(Aliases, RandomFoldersGetExactlyTheAliasesOfTryingEveryNumberFromOne) {
    std::mt19937 random(20240611);
    for (int folder = 0; folder < 300; ++folder) {
        std::set<std::string> names;
        const std::size_t size = 1 + random() % (folder % 10 == 0 ? 1500 : 120);
        while (names.size() < size) names.insert(random_name(random));
        expect_same_aliases(listing_of(names), "random folder " + std::to_string(folder));
    }
}

// Many long names with one prefix, numbered past ~9, ~99 and ~999, where the base
// gets shorter, with valid 8.3 names in either case already holding aliases that
// the long names would be given, spread over every length of number.
TEST(Aliases, OnePrefixPastEveryLengthOfNumberWithAliasesAlreadyTaken) {
    std::set<std::string> names;
    for (int i = 0; i < 1200; ++i) names.insert("Summer Photos " + std::to_string(i) + ".zip");
    for (int n : {1, 2, 9, 10, 11, 57, 99, 100, 101, 500, 999, 1000, 1001, 1150}) {
        const std::string alias = std::string(n < 10     ? "SUMMER"
                                              : n < 100  ? "SUMME"
                                              : n < 1000 ? "SUMM"
                                                         : "SUM") +
                                  "~" + std::to_string(n) + ".ZIP";
        names.insert(n % 2 == 0 ? alias : std::string(1, static_cast<char>(alias[0] + 'a' - 'A')) + alias.substr(1));
    }
    // The same valid name in two letter cases: both get aliases, and the upper-case
    // form is free for a long name.
    names.insert("SUMMER~3.ZIP");
    names.insert("summer~3.zip");
    expect_same_aliases(listing_of(names), "one prefix");
}

// Stems that differ in their sixth alias character share their base once the
// number has two digits, and in the fifth once it has three: the families of
// aliases meet there. Each stem has enough names to reach them.
TEST(Aliases, StemsThatShareTheirBaseOnlyForLongerNumbers) {
    std::set<std::string> names;
    for (const char* stem : {"ABCDEF", "ABCDEG", "ABCDEH", "ABCDXY", "ABCDXZ", "ABCD-Q", "-BCDEF", "_BCDEF"}) {
        for (int i = 0; i < 130; ++i) names.insert(std::string(stem) + " long name " + std::to_string(i) + ".zip");
    }
    // Others that only take a few, in between.
    for (int i = 0; i < 40; ++i) names.insert("ABCDE " + std::to_string(i) + ".zip");
    for (int i = 0; i < 40; ++i) names.insert("abcd" + std::to_string(i) + "e long.zip");
    expect_same_aliases(listing_of(names), "shared bases");
}

TEST(Aliases, DevicesDashesAndCaseTwinsAllGetAliasesInTheHostNamesOrder) {
    const auto names = listing_of(
        {"CON", "con.zip", "NUL.ZIP", "-Z.ZIP", "-", "ABC.ZIP", "abc.zip", "ABC~1.ZIP", "LPT1", "com4.txt", "OK.ZIP"});
    expect_same_aliases(names, "devices");
    const auto got = hostpc::dos_names_of(names);
    std::map<std::string, std::string> by_host;
    for (std::size_t i = 0; i < names.size(); ++i) by_host[names[i]] = got[i];
    EXPECT_EQ(by_host["OK.ZIP"], "OK.ZIP");
    EXPECT_EQ(by_host["ABC~1.ZIP"], "ABC~1.ZIP");
    // ABC.ZIP and abc.zip differ only in case, and ~1 is taken by the real file.
    EXPECT_EQ(by_host["ABC.ZIP"], "ABC~2.ZIP");
    EXPECT_EQ(by_host["abc.zip"], "ABC~3.ZIP");
    EXPECT_EQ(by_host["-Z.ZIP"], "_Z~1.ZIP");
    EXPECT_EQ(by_host["CON"], "CON~1");
}

// What "*.ZIP" finds among host names whose extension only begins with "zip", or
// holds it with a blank, or lies before another: an alias ends in .ZIP only when
// the host name's extension is "zip" whole, in any letter case.
struct ExtensionCase {
    const char* host_name;
    const char* dos_name;
    bool zip_archive;
};

TEST(Aliases, EndInAnExtensionOnlyWhenTheHostNameHasItWhole) {
    const ExtensionCase cases[] = {
        {"a.zipx", "A~1.ZI~", false},
        {"b.zip~", "B~1.ZI~", false},
        {"d.zip_", "D~1.ZI~", false},
        {"g.zipx", "G~1.ZI~", false},
        {"c.zi p", "C~1.ZI~", false},
        {"e.z+p", "E~1.Z_~", false},
        {"backup.zip.old", "BACKUP~1.OLD", false},
        {"f.zip.", "FZIP~1", false},
        {"k .zip", "K~1.ZIP", true},
        {"Photos.ZiP", "Photos.ZiP", true},
        {"Summer Photos.zip", "SUMMER~1.ZIP", true},
        {"long name.Zip", "LONGNA~1.ZIP", true},
        {"CON.ZIP", "CON~1.ZIP", true},
        {"-x.zip", "_X~1.ZIP", true},
        {"h.z", "h.z", false},
        {"i.tar.gz", "ITAR~1.GZ", false},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) names.push_back(c.host_name);
    std::sort(names.begin(), names.end());
    const auto got = hostpc::dos_names_of(names);
    std::map<std::string, std::string> by_host;
    for (std::size_t i = 0; i < names.size(); ++i) by_host[names[i]] = got[i];
    const std::string pattern = hostpc::fcb_form("*.ZIP");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host_name);
        EXPECT_EQ(by_host[c.host_name], c.dos_name);
        EXPECT_EQ(hostpc::fcb_matches(pattern, hostpc::fcb_form(by_host[c.host_name])), c.zip_archive);
    }
}

}  // namespace
}  // namespace zum::test
