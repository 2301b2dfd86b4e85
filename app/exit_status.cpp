// The verdict on a run: the DOS program returns 0 in every case, and the host tells
// the cases apart by the run's record.
#include "app/exit_status.h"

namespace zum::app {

namespace {

std::string plural(int n, const char* one, const char* more) { return std::to_string(n) + " " + (n == 1 ? one : more); }

}  // namespace

RunVerdict run_verdict(const RunRecord& record) {
    RunVerdict v;
    switch (record.ending) {
        case RunRecord::Ending::refusal:
            v.status = kExitError;
            v.message = "zum: refused to start: " + record.ending_text + "\n";
            break;
        case RunRecord::Ending::error_report:
            v.status = kExitError;
            v.message = "zum: the run ended with " + record.ending_text + "\n";
            break;
        case RunRecord::Ending::normal:
            if (record.failed > 0) {
                v.status = kExitArchiverFailed;
                v.message = "zum: " + plural(record.failed, "archiver run", "archiver runs") + " of " +
                            std::to_string(record.runs) + " failed\n";
            }
            break;
    }
    for (const auto& words : record.refusals) v.refusals += "zum: " + words + "\n";
    v.count_line = "zum: " + plural(record.runs, "archive", "archives") + ", " +
                   std::to_string(record.runs - record.failed) + " stamped, " + std::to_string(record.failed) +
                   " failed";
    return v;
}

}  // namespace zum::app
