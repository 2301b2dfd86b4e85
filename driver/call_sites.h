// The positions of the driver's calls that can fail: an error raised inside one is
// reported with its position. Each call of a service that can fail has its own, and
// a position once given never changes, so that a report read years apart still
// names the same call.
#pragma once

#include <cstdint>

namespace zum {

enum Site : std::uint16_t {
    kSiteStartDir = 0x0012,
    kSiteConfigLiteral = 0x0024,
    kSiteConfigOpen = 0x002E,
    kSiteConfigDir = 0x0038,
    kSiteConfigComment = 0x0042,
    kSiteConfigClose = 0x004C,
    kSiteArchiveDrive = 0x0056,
    kSiteChangeDrive = 0x0060,
    kSiteChangeDir = 0x006A,
    kSiteSearchFirst = 0x0074,
    kSiteLoopTest = 0x007E,
    kSiteOpenComment = 0x0088,
    kSiteProgress = 0x0092,      // the progress screen's clear
    kSiteBuildCommand = 0x009C,  // the archiver's name, first of the command line
    kSiteRunCommand = 0x00A6,
    kSitePendingError = 0x00B0,
    kSiteRunCount = 0x00BA,
    kSiteCloseComment = 0x00C4,
    kSiteSearchNext = 0x00CE,
    kSiteArchiveNumber = 0x00D8,
    kSiteCredits = 0x00E2,  // the credits screen's clear
    kSiteReturnDrive = 0x00EC,
    kSiteReturnDir = 0x00F6,

    // The search's pattern, apart from the search itself.
    kSiteZipPattern = 0x0100,

    // The progress screen, call by call.
    kSiteProgressLocate = 0x010A,
    kSiteProgressBlue = 0x0114,
    kSiteBanner1 = 0x011E,
    kSiteBanner2 = 0x0128,
    kSiteBanner3 = 0x0132,
    kSiteProgressRed = 0x013C,
    kSiteFileNumber = 0x0146,

    // The command line, piece by piece after the archiver's name.
    kSiteArchiverOptions = 0x0150,
    kSiteJoinOptions = 0x015A,
    kSiteJoinArchiveName = 0x0164,
    kSiteRedirectInput = 0x016E,
    kSiteJoinRedirect = 0x0178,
    kSiteJoinCommentPath = 0x0182,

    // The credits screen: row r's text at kSiteCreditRow1 + 10 * r.
    kSiteCreditRow1 = 0x018C,
};

inline constexpr std::uint16_t kSiteCreditRowStep = 0x000A;

constexpr std::uint16_t site_of_credit_row(int row) {
    return static_cast<std::uint16_t>(kSiteCreditRow1 + row * kSiteCreditRowStep);
}

}  // namespace zum
