// The include rule of every folder: the tree keeps it, and a small tree with one
// planted include per case shows that each kind of breach is found and named by
// its file, its line and the rule it breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/layers/include_rules.h"
#include "tests/support/temp_folder.h"

namespace zum::test {
namespace {

// check_tree returns its breaches in the sorted order of the sources, and ADD_FAILURE does not end
// the test, so one run reports each breach as a failure of its own instead of stopping at the
// first.
TEST(Layers, EveryIncludeOfTheTreeKeepsToTheRuleOfItsFolder) {
    for (const std::string& breach : layers::check_tree(ZUM_SOURCE_DIR)) ADD_FAILURE() << breach;
}

// One case of the table: a single source planted in a small tree, and the exact verdict expected
// on it.
struct Planted {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Written from the root of the small tree, without "tree/". Its longest matching folder picks
    // the rule: hostpc/kernel/dos_kernel.cpp is held to hostpc/kernel/, not to the wider hostpc/.
    // It needs a source ending such as .cpp or .h, or check_tree passes it over.
    const char* file;
    const char* text;
    // Must not be null, because the test reads its first character. It is also empty where the
    // walk never opens the file, as under .git/.
    const char* breach;  // the one line the check gives; empty when the include is allowed
};

// GoogleTest finds this through the namespace of Planted, so it must stay beside it. Without it a
// failing case would be shown as the raw bytes of its four pointers.
void PrintTo(const Planted& c, std::ostream* os) { *os << c.name; }

class PlantedInclude : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedInclude, IsJudgedByTheRuleOfItsFolder) {
    const Planted c = GetParam();
    TempFolder top("zum-layers");  // the tree is top/tree, so that a file can lie outside it
    // find_header accepts only files that exist, so each header a case is meant to reach has to be
    // on disk. They are walked as sources too: each one under tree/ lies in a folder with a rule
    // and includes nothing, so it adds no breach of its own.
    for (const char* header :
         {"tree/runtime/strings.h", "tree/machine/bytes.h", "tree/hostpc/core/host_pc.h",
          "tree/hostpc/core/pc_memory.h", "tree/hostpc/core/run_events.h", "tree/hostpc/kernel/dos_files.h",
          "tree/hostpc/shell/program_exec.h", "tree/dospc/dos_machine.h", "tree/tools/pkzip/stamp.h",
          "tree/tests/support/temp_folder.h", "outside.h"}) {
        top.write(header, "#pragma once\n");
    }
    top.write(std::string("tree/") + c.file, c.text);
    // The root is top/tree, not top, so the reported paths begin at "runtime/" or "hostpc/", and
    // outside.h normalises to ../outside.h.
    const std::vector<std::string> breaches = layers::check_tree(top / "tree");
    if (*c.breach == 0) {
        // The message is evaluated only when the expectation fails, so front() is never called on
        // an empty vector.
        EXPECT_TRUE(breaches.empty()) << breaches.front();
    } else {
        // Comparing the whole vector pins the wording and the line number, and also fails on a
        // second, unexpected breach.
        EXPECT_EQ(breaches, std::vector<std::string>{c.breach});
    }
}

// judge tests the folder before the spelling, so a relative include of a forbidden folder is
// reported for the folder: "../hostpc/core/host_pc.h" from runtime/ normalises to
// hostpc/core/host_pc.h, which neither runtime/ nor machine/ covers. The spelling is reported only
// where the folder is allowed, as for "pc_memory.h" within hostpc/core/. A bare "temp_folder.h" is
// found neither beside the source nor at the root, but through the published tests/support/. A
// change to the wording in judge or to a rule's folder list must be repeated in these strings.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedInclude,
    ::testing::Values(
        Planted{"RootedIntoAFolderAllowed", "driver/batch.cpp", "#include \"runtime/strings.h\"\n", ""},
        Planted{"RootedIntoAFolderNotAllowed", "runtime/files.cpp",
                "// The line is counted.\n\n#include \"hostpc/core/host_pc.h\"\n",
                "runtime/files.cpp:3: #include \"hostpc/core/host_pc.h\" reaches hostpc/core/host_pc.h, but runtime/ "
                "may include only runtime/ and machine/"},
        Planted{"RelativeUpAndOver", "runtime/files.cpp", "#include \"../hostpc/core/host_pc.h\"\n",
                "runtime/files.cpp:1: #include \"../hostpc/core/host_pc.h\" reaches hostpc/core/host_pc.h, but "
                "runtime/ may include only runtime/ and machine/"},
        Planted{"RootedBesideWhereAllowed", "hostpc/core/memory.cpp", "#include \"hostpc/core/pc_memory.h\"\n", ""},
        Planted{
            "RelativeBesideWhereIncludesAreRooted", "hostpc/core/memory.cpp", "#include \"pc_memory.h\"\n",
            "hostpc/core/memory.cpp:1: #include \"pc_memory.h\" reaches hostpc/core/pc_memory.h: hostpc/core/ writes "
            "a header of the tree in quotes from the root, as \"hostpc/core/pc_memory.h\""},
        Planted{"ALaterLayerOfTheEmulatedPc", "hostpc/kernel/dos_kernel.cpp",
                "#include \"hostpc/shell/program_exec.h\"\n",
                "hostpc/kernel/dos_kernel.cpp:1: #include \"hostpc/shell/program_exec.h\" reaches "
                "hostpc/shell/program_exec.h, but hostpc/kernel/ may include only hostpc/kernel/, hostpc/core/ and "
                "machine/"},
        Planted{"AnEarlierLayerOfTheEmulatedPc", "hostpc/shell/program_exec.cpp",
                "#include \"hostpc/kernel/dos_files.h\"\n#include \"hostpc/core/run_events.h\"\n", ""},
        Planted{"RelativeIntoTheOtherPc", "hostpc/core/memory.cpp", "  #  include \"../../dospc/dos_machine.h\"\n",
                "hostpc/core/memory.cpp:1: #include \"../../dospc/dos_machine.h\" reaches dospc/dos_machine.h, but "
                "hostpc/core/ may include only hostpc/core/ and machine/"},
        Planted{"AngledHeaderOfTheTree", "hostpc/core/memory.cpp", "#include <runtime/strings.h>\n",
                "hostpc/core/memory.cpp:1: #include <runtime/strings.h> reaches runtime/strings.h, but hostpc/core/ "
                "may include only hostpc/core/ and machine/"},
        Planted{"ThroughAPublishedFolder", "hostpc/core/memory.cpp", "#include \"temp_folder.h\"\n",
                "hostpc/core/memory.cpp:1: #include \"temp_folder.h\" reaches tests/support/temp_folder.h, but "
                "hostpc/core/ may include only hostpc/core/ and machine/"},
        Planted{"RelativeWhereIncludesAreRooted", "runtime/files.h", "#include \"strings.h\"\n",
                "runtime/files.h:1: #include \"strings.h\" reaches runtime/strings.h: runtime/ writes a header of the "
                "tree in quotes from the root, as \"runtime/strings.h\""},
        Planted{"AFreestandingHeader", "machine/machine.h", "#include <cstdint>\n", ""},
        Planted{"AHostHeaderWhereTheCodeIsFreestanding", "machine/machine.h", "#include <vector>\n",
                "machine/machine.h:1: #include <vector> is no freestanding header: machine/ builds for a bare DOS "
                "target and may include only <cstdint>, <cstddef>, <type_traits>, <limits>, <new>, <utility> and "
                "<array> of the language"},
        Planted{"TheArchiverItself", "tools/pkzip/main.cpp", "#include \"tools/pkzip/stamp.h\"\n#include <vector>\n",
                ""},
        Planted{"TheArchiverReachingTheRunTime", "tools/pkzip/main.cpp", "#include \"runtime/strings.h\"\n",
                "tools/pkzip/main.cpp:1: #include \"runtime/strings.h\" reaches runtime/strings.h, but tools/pkzip/ "
                "may include only tools/pkzip/"},
        Planted{"TestsIncludeAnything", "tests/hostpc/memory_test.cpp",
                "#include \"hostpc/core/host_pc.h\"\n#include \"tests/support/temp_folder.h\"\n"
                "#include \"tools/pkzip/stamp.h\"\n",
                ""},
        Planted{
            "TestsWriteTheirIncludesFromTheRootToo", "tests/hostpc/memory_test.cpp", "#include \"temp_folder.h\"\n",
            "tests/hostpc/memory_test.cpp:1: #include \"temp_folder.h\" reaches tests/support/temp_folder.h: tests/ "
            "writes a header of the tree in quotes from the root, as \"tests/support/temp_folder.h\""},
        Planted{"OutOfTheTree", "runtime/files.cpp", "#include \"../../outside.h\"\n",
                "runtime/files.cpp:1: #include \"../../outside.h\" leads out of the tree, to ../outside.h"},
        Planted{"NoSuchHeader", "runtime/files.cpp", "#include \"nothing.h\"\n",
                "runtime/files.cpp:1: #include \"nothing.h\" names no header of the tree (a header of the system is "
                "written <...>)"},
        Planted{"AMacroForTheHeader", "driver/batch.cpp", "#include HEADER\n",
                "driver/batch.cpp:1: #include HEADER is no \"...\" or <...> include, which the check cannot follow"},
        Planted{"AFolderWithoutARule", "docs/draw.cpp", "#include <vector>\n",
                "docs/draw.cpp: no include rule for its folder (the rules are in tests/layers/include_rules.cpp)"},
        Planted{"AHiddenFolderIsPassedOver", ".git/hooks/x.cpp", "#include \"hostpc/core/host_pc.h\"\n", ""}),
    [](const ::testing::TestParamInfo<Planted>& c) { return std::string(c.param.name); });

// A build folder's sources (generated ones, a copy of the tree) are not the tree's.
TEST(Layers, ABuildFolderIsNotPartOfTheTree) {
    TempFolder tree("zum-layers");
    tree.write("runtime/strings.h", "#pragma once\n");
    // An empty file is enough: the walk asks only whether CMakeCache.txt exists, and does not look
    // at the folder's name or the file's content.
    tree.write("build-x/CMakeCache.txt", "");
    // Were the walk to enter build-x/, this source would be a breach at once, because no rule's
    // folder begins its path; the runtime/ further down does not count.
    tree.write("build-x/runtime/generated.cpp", "#include \"../../hostpc/x.h\"\n#include <vector>\n");
    EXPECT_TRUE(layers::check_tree(tree.path()).empty());
}

}  // namespace
}  // namespace zum::test
