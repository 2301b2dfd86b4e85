// The run's record kept from the PC's events.
#include "app/run_recorder.h"

namespace zum::app {

void RunRecorder::child_ended(const hostpc::ChildEnd& end) {
    ++record_.runs;
    if (hostpc::child_failed(end)) ++record_.failed;
}

void RunRecorder::program_ended(const hostpc::ProgramEnd& end) {
    switch (end.ending) {
        case hostpc::ProgramEnding::normal: record_.ending = RunRecord::Ending::normal; break;
        case hostpc::ProgramEnding::error_report: record_.ending = RunRecord::Ending::error_report; break;
        case hostpc::ProgramEnding::refusal: record_.ending = RunRecord::Ending::refusal; break;
    }
    record_.ending_text = end.text;
}

void RunRecorder::pc_refused(const hostpc::PcRefusal& refusal) { record_.refusals.push_back(refusal.words); }

void read_program_ending(const Program& program, hostpc::ProgramEnd& end) {
    const ErrorState& error = program.rt.error;
    if (error.refused) {
        end.ending = hostpc::ProgramEnding::refusal;
    } else if (error.reported != 0) {
        end.ending = hostpc::ProgramEnding::error_report;
        end.error = error.reported;
        end.location = (std::uint32_t{error.location_module} << 16) | error.location_position;
    }
    end.text.assign(reinterpret_cast<const char*>(error.ending_text), error.ending_length);
}

}  // namespace zum::app
