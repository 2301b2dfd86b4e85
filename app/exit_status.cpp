// The verdict on a run: the DOS program returns 0 in every case, and the host tells
// the cases apart by what it saw of the run.
#include "app/exit_status.h"

#include <cstdint>

#include "hostpc/core/host_pc.h"
#include "hostpc/shell/program_exec.h"

namespace zum::app {

namespace {

// The report line as the screen shows it.
std::string report_of(const ErrorState& error) {
    std::string text = "Error " + std::to_string(error.reported);
    const std::uint32_t location = (std::uint32_t{error.location_module} << 16) | error.location_position;
    if (location != 0) text += " at pgm-ctr: " + std::to_string(location);
    return text;
}

std::string plural(int n, const char* one, const char* more) { return std::to_string(n) + " " + (n == 1 ? one : more); }

}  // namespace

RunVerdict run_verdict(hostpc::HostPc& pc, const ErrorState* error) {
    const auto& runs = pc.dos().exec().child_runs();
    RunVerdict v;
    if (pc.exit_function() == 0x00) {
        // A refusal at start-up ends through function 00h, its message written by
        // function 09h and nothing else.
        v.status = kExitError;
        v.message = "zum: refused to start: " + pc.dos().standard_output() + "\n";
    } else if (error != nullptr && error->reported != 0) {
        v.status = kExitError;
        v.message = "zum: the run ended with " + report_of(*error) + "\n";
    } else if (runs.failed > 0) {
        v.status = kExitArchiverFailed;
        v.message = "zum: " + plural(runs.failed, "archiver run", "archiver runs") + " of " +
                    std::to_string(runs.runs) + " failed\n";
    }
    v.count_line = "zum: " + plural(runs.runs, "archive", "archives") + ", " + std::to_string(runs.runs - runs.failed) +
                   " stamped, " + std::to_string(runs.failed) + " failed";
    return v;
}

}  // namespace zum::app
