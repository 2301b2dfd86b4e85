// The listener that keeps the run's record from the emulated PC's events, and the
// reader that tells the PC how the program ended in its own terms.
#pragma once

#include "app/run_record.h"
#include "driver/batch.h"
#include "hostpc/core/run_events.h"
#include "hostpc/core/settings.h"

namespace zum::app {

class RunRecorder final : public hostpc::RunListener {
public:
    explicit RunRecorder(RunRecord& record) : record_(record) {}

    void path_called(const hostpc::PathCall& call) override;
    void file_read(const hostpc::FileRead& read) override;
    void drive_selected(const hostpc::DriveSelect& select) override;
    void child_ended(const hostpc::ChildEnd& end) override;
    void display_failed(const hostpc::DisplayFailure& failure) override;
    void program_ended(const hostpc::ProgramEnd& end) override;
    void pc_refused(const hostpc::PcRefusal& refusal) override;

private:
    RunRecord& record_;
    int config_handle_ = -1;  // ZUM.CFG while it is open
};

// What the record needs of the PC's settings: the drives' host folders, and whether
// the run is a check.
void record_pc_settings(RunRecord& record, const hostpc::PcSettings& settings);

// How the program ended, read from its run time's error state: the error it
// reported or the refusal it made, with the text it wrote.
void read_program_ending(const Program& program, hostpc::ProgramEnd& end);

// The archive a run was for: the host name of the first file its words named,
// else the first word after the program's name that is no option; printable.
std::string archive_of(const hostpc::ChildEnd& end);

}  // namespace zum::app
