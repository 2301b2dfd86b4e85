// The line in words beside an error report: the DOS screen's report stays as it
// is, and the host says what the program was doing at the report's location,
// which file and host path were involved, and, where the cause is a common one,
// what to do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_record.h"

namespace zum::app {

// What the program is doing at a location of its reports (driver/call_sites.h),
// or empty for a number that is no location.
std::string site_words(std::uint32_t location);

// Every location with its words, in the order of their numbers, as the manual
// page lists them.
struct SiteEntry {
    std::uint32_t location;
    std::string words;
};
std::vector<SiteEntry> site_list();

// The line for a run that ended with an error report, with its line end; the
// record's drive folders name a host path by its drive.
std::string explain_error(const RunRecord& record);

}  // namespace zum::app
