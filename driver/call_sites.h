// The positions of the driver's calls that can fail: an error raised inside one is
// reported with its position. Each call of a service that can fail has its own, and
// a position once given never changes, so that a report read years apart still
// names the same call.
#pragma once

#include <cstdint>

namespace zum {

// Each site: its name, its position and what the program is doing there, in the
// words of the manual page's list and of the host's explanation of a report. (The
// words are for the host alone: nothing of them is built into the program.)
#define ZUM_CALL_SITES(SITE)                                                                         \
    SITE(kSiteStartDir, 0x0012, "noting the drive and folder it started in")                         \
    SITE(kSiteConfigLiteral, 0x0024, "making the name ZUM.CFG")                                      \
    SITE(kSiteConfigOpen, 0x002E, "opening ZUM.CFG in the folder it started in")                     \
    SITE(kSiteConfigDir, 0x0038, "reading the archive folder, the first value of ZUM.CFG")           \
    SITE(kSiteConfigComment, 0x0042, "reading the comment file's path, the second value of ZUM.CFG") \
    SITE(kSiteConfigClose, 0x004C, "closing ZUM.CFG")                                                \
    SITE(kSiteArchiveDrive, 0x0056, "taking the drive letter of the archive folder")                 \
    SITE(kSiteChangeDrive, 0x0060, "changing to the archive folder's drive")                         \
    SITE(kSiteChangeDir, 0x006A, "changing to the archive folder")                                   \
    SITE(kSiteSearchFirst, 0x0074, "looking for the first *.ZIP in the archive folder")              \
    SITE(kSiteLoopTest, 0x007E, "testing whether an archive is left")                                \
    SITE(kSiteOpenComment, 0x0088, "opening the comment file for an archive")                        \
    SITE(kSiteProgress, 0x0092, "clearing the screen for an archive's progress")                     \
    SITE(kSiteBuildCommand, 0x009C, "making the archiver's name, the start of its command line")     \
    SITE(kSiteRunCommand, 0x00A6, "running the archiver through the command interpreter")            \
    SITE(kSitePendingError, 0x00B0, "checking for an error left pending by the archiver's run")      \
    SITE(kSiteRunCount, 0x00BA, "counting the archiver's run")                                       \
    SITE(kSiteCloseComment, 0x00C4, "closing the comment file after an archive")                     \
    SITE(kSiteSearchNext, 0x00CE, "looking for the next *.ZIP")                                      \
    SITE(kSiteArchiveNumber, 0x00D8, "counting the archives (at most 32,767)")                       \
    SITE(kSiteCredits, 0x00E2, "clearing the screen for the credits")                                \
    SITE(kSiteReturnDrive, 0x00EC, "changing back to the drive it started on")                       \
    SITE(kSiteReturnDir, 0x00F6, "changing back to the folder it started in")                        \
    /* The search's pattern, apart from the search itself. */                                        \
    SITE(kSiteZipPattern, 0x0100, "making the search pattern *.ZIP")                                 \
    /* The progress screen, call by call. */                                                         \
    SITE(kSiteProgressLocate, 0x010A, "placing the cursor for the progress screen")                  \
    SITE(kSiteProgressBlue, 0x0114, "setting the colours of the progress screen's banner")           \
    SITE(kSiteBanner1, 0x011E, "writing the banner's first row")                                     \
    SITE(kSiteBanner2, 0x0128, "writing the banner's second row")                                    \
    SITE(kSiteBanner3, 0x0132, "writing the banner's third row")                                     \
    SITE(kSiteProgressRed, 0x013C, "setting the colours of the archive's name and number")           \
    SITE(kSiteFileNumber, 0x0146, "writing the archive's number")                                    \
    /* The command line, piece by piece after the archiver's name. */                                \
    SITE(kSiteArchiverOptions, 0x0150, "making the archiver's options")                              \
    SITE(kSiteJoinOptions, 0x015A, "adding the options to the command line")                         \
    SITE(kSiteJoinArchiveName, 0x0164, "adding the archive's name to the command line")              \
    SITE(kSiteRedirectInput, 0x016E, "making the redirection of the comment file")                   \
    SITE(kSiteJoinRedirect, 0x0178, "adding the redirection to the command line")                    \
    SITE(kSiteJoinCommentPath, 0x0182, "adding the comment file's path to the command line")         \
    /* The credits screen: row r's text at kSiteCreditRow1 + 10 * r (see below). */                  \
    SITE(kSiteCreditRow1, 0x018C, "writing row 1 of the credits")

enum Site : std::uint16_t {
#define ZUM_SITE_VALUE(name, position, words) name = position,
    ZUM_CALL_SITES(ZUM_SITE_VALUE)
#undef ZUM_SITE_VALUE
};

inline constexpr std::uint16_t kSiteCreditRowStep = 0x000A;

constexpr std::uint16_t site_of_credit_row(int row) {
    return static_cast<std::uint16_t>(kSiteCreditRow1 + row * kSiteCreditRowStep);
}

}  // namespace zum
