// Each call of the driver that can fail reports its own location. The string space
// is filled so that only a given number of bytes stays free, and the room grows
// until the call succeeds: each failure on the way is error 7 at the call that
// could not get its value, so the location walks through the calls in order (the
// calls whose value is no larger than one before it are never the first to fail).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/literals.h"
#include "driver/screens.h"
#include "tests/support/case_names.h"
#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

constexpr std::uint32_t kAreaRoom = StringSpace::area_size - StringSpace::area_header;

struct SiteCase {
    const char* what;
    std::function<void(Runtime&, BatchVariables&)> call;
    std::vector<std::uint16_t> sites;  // every location the call may fail at, in call order
    std::size_t least_seen;            // how many of them a growing room reaches
};

void PrintTo(const SiteCase& c, std::ostream* os) { *os << c.what; }

struct Outcome {
    std::uint16_t error;
    std::uint16_t site;
};

// One run on a single string area that leaves just room bytes free before the call.
Outcome run_with_room(const SiteCase& c, std::uint32_t room) {
    TestPc t;
    t.memory_after_data = StringSpace::area_paragraphs;
    bool filled = false;
    t.run([&](Runtime& rt) {
        BatchVariables vars{};
        str_assign(rt, vars.archive_name, value_of(rt, "DATA.ZIP"));
        str_assign(rt, vars.comment_path, value_of(rt, "C:\\ZIPS\\COMMENT.TXT"));
        const std::uint32_t free_now = kAreaRoom - rt.strings.areas[0].used;
        StrVar filler{};
        str_assign(rt, filler, value_of(rt, std::string(free_now - room - StringSpace::value_header, 'f')));
        filled = kAreaRoom - rt.strings.areas[0].used == room;
        c.call(rt, vars);
    });
    EXPECT_TRUE(filled) << "room " << room;
    return Outcome{t.error(), t.rt().error.location_position};
}

class CallSites : public ::testing::TestWithParam<SiteCase> {};

TEST_P(CallSites, EachFailureIsReportedAtTheCallThatFailed) {
    const SiteCase& c = GetParam();
    std::vector<std::uint16_t> seen;
    std::uint32_t room = 0;
    for (;; room += 2) {
        ASSERT_LT(room, 1000u) << "the call never succeeds";
        const Outcome outcome = run_with_room(c, room);
        if (outcome.error == 0) break;
        ASSERT_EQ(outcome.error, kErrorOutOfMemory) << "room " << room;
        if (seen.empty() || seen.back() != outcome.site) seen.push_back(outcome.site);
    }
    std::string trace = "locations seen:";
    for (const std::uint16_t site : seen) {
        trace += ' ';
        trace += std::to_string(site);
    }
    SCOPED_TRACE(trace);
    // The locations seen are the case's own, each seen once, in the order of the calls.
    std::size_t next = 0;
    for (const std::uint16_t site : seen) {
        while (next < c.sites.size() && c.sites[next] != site) ++next;
        ASSERT_LT(next, c.sites.size()) << "location " << site << " out of order or not the call's own";
        ++next;
    }
    EXPECT_GE(seen.size(), c.least_seen);
    EXPECT_EQ(seen.front(), c.sites.front());
}

std::vector<std::uint16_t> credit_sites() {
    std::vector<std::uint16_t> sites;
    for (int row = 0; row < kCreditRows; ++row) sites.push_back(site_of_credit_row(row));
    return sites;
}

INSTANTIATE_TEST_SUITE_P(
    Driver, CallSites,
    ::testing::Values(
        SiteCase{
            "the command line",
            [](Runtime& rt, BatchVariables& vars) { str_assign(rt, vars.command_line, archiver_command(rt, vars)); },
            {kSiteBuildCommand, kSiteArchiverOptions, kSiteJoinOptions, kSiteJoinArchiveName, kSiteRedirectInput,
             kSiteJoinRedirect, kSiteJoinCommentPath},
            5},
        SiteCase{"the progress screen",
                 [](Runtime& rt, BatchVariables& vars) { show_progress(rt, str_var(vars.archive_name), 1); },
                 {kSiteBanner1, kSiteBanner2, kSiteBanner3, kSiteFileNumber},
                 1},
        SiteCase{"the credits", [](Runtime& rt, BatchVariables&) { show_credits(rt); }, credit_sites(), 4}),
    [](const ::testing::TestParamInfo<SiteCase>& param_info) { return case_name(param_info.param.what); });

}  // namespace
}  // namespace zum::test
