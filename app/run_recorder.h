// The listener that keeps the run's record from the emulated PC's events, and the
// reader that tells the PC how the program ended in its own terms.
#pragma once

#include "app/run_record.h"
#include "driver/batch.h"
#include "hostpc/core/run_events.h"

namespace zum::app {

class RunRecorder final : public hostpc::RunListener {
public:
    explicit RunRecorder(RunRecord& record) : record_(record) {}

    void child_ended(const hostpc::ChildEnd& end) override;
    void program_ended(const hostpc::ProgramEnd& end) override;
    void pc_refused(const hostpc::PcRefusal& refusal) override;

private:
    RunRecord& record_;
};

// How the program ended, read from its run time's error state: the error it
// reported or the refusal it made, with the text it wrote.
void read_program_ending(const Program& program, hostpc::ProgramEnd& end);

}  // namespace zum::app
