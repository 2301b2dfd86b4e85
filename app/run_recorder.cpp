// The run's record kept from the PC's events.
#include "app/run_recorder.h"

#include <cerrno>

#include "hostpc/core/printable.h"

namespace zum::app {

namespace {

// The first bytes of ZUM.CFG are enough to tell how its first values are written.
constexpr std::size_t kConfigBytesKept = 512;

// Compares the whole path as the program gave it, so "zum.cfg" matches while "C:\ZUM.CFG" fails
// already on its length.
bool is_config_name(std::string_view dos_path) {
    static constexpr std::string_view kName = "ZUM.CFG";
    if (dos_path.size() != kName.size()) return false;
    for (std::size_t i = 0; i < kName.size(); ++i) {
        // Only a to z are folded, by subtracting 32 ('z' 122 becomes 'Z' 90); the upper half of
        // the code page is left alone, whatever the locale.
        const char c = dos_path[i] >= 'a' && dos_path[i] <= 'z' ? static_cast<char>(dos_path[i] - 32) : dos_path[i];
        if (c != kName[i]) return false;
    }
    return true;
}

// The failed case shares the final return with a value outside the enumerators, so an unknown
// outcome is recorded as a failure.
ArchiveOutcome archive_outcome(hostpc::Outcome outcome) {
    switch (outcome) {
        case hostpc::Outcome::stamped: return ArchiveOutcome::stamped;
        case hostpc::Outcome::already: return ArchiveOutcome::already;
        case hostpc::Outcome::done: return ArchiveOutcome::done;
        case hostpc::Outcome::refused: return ArchiveOutcome::refused;
        case hostpc::Outcome::failed: break;
    }
    return ArchiveOutcome::failed;
}

}  // namespace

void record_pc_settings(RunRecord& record, const hostpc::PcSettings& settings) {
    // Index 0 is drive A. The loop runs over the record's 26 entries, so settings.drives must have
    // at least as many.
    for (std::size_t d = 0; d < record.drive_folders.size(); ++d) {
        const auto& root = settings.drives[d];
        record.drive_folders[d] = root ? root->native() : std::string();
    }
    record.check_only = settings.check_only;
}

// With no named file the command itself is searched: in "PKZIP -z -q A.ZIP <C.TXT" the search
// starts at the blank after PKZIP, passes over -z and -q, and returns A.ZIP.
std::string archive_of(const hostpc::ChildEnd& end) {
    if (!end.named_files.empty()) return hostpc::printable_text(end.named_files.front().host_name);
    // The words of the command up to a redirection: the first after the name that is no option.
    std::size_t at = end.command.find_first_of(" \t");
    while (at != std::string::npos && at < end.command.size()) {
        const std::size_t from = end.command.find_first_not_of(" \t", at);
        // What follows a redirection sign is the comment's or the output's file, never the
        // archive, so the search ends there.
        if (from == std::string::npos || end.command[from] == '<' || end.command[from] == '>') break;
        // Stopping at < and > as well cuts "A.ZIP<C.TXT" down to A.ZIP. For the last word this is
        // npos, which also ends the loop.
        const std::size_t to = end.command.find_first_of(" \t<>", from);
        const std::string word = end.command.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (word[0] != '-' && word[0] != '/') return hostpc::printable_text(word);
        at = to;
    }
    return hostpc::printable_text(end.command);
}

void RunRecorder::path_called(const hostpc::PathCall& call) {
    // Function 3Dh is DOS's open. Its handle is what ties later reads to the file in file_read; a
    // second open starts the kept bytes afresh.
    if (call.function == 0x3D && call.error == 0 && is_config_name(call.dos_path)) {
        config_handle_ = call.handle;
        record_.config_read = true;
        record_.config_bytes.clear();
        record_.config_host_path = hostpc::printable_text(call.host_path);
    }
    // Only the last call counts: one that failed before a call that went well did
    // not end the run.
    record_.has_failed_call = call.error != 0;
    // After a call that went well the old failed_call and its drive flag stay as they were, so
    // has_failed_call must be looked at first.
    if (call.error == 0) return;
    record_.failed_call =
        FailedCall{call.function,   call.error,    std::string(call.dos_path), hostpc::printable_text(call.host_path),
                   call.alias_hint, call.alias_for};
    // With the drive's folder gone, that folder is the path worth naming, so it replaces the one
    // just stored.
    if (!call.drive_gone.empty()) record_.failed_call.host_path = hostpc::printable_text(call.drive_gone);
    record_.failed_call_drive_gone = !call.drive_gone.empty();
}

void RunRecorder::file_read(const hostpc::FileRead& read) {
    if (read.handle != config_handle_ || record_.config_bytes.size() >= kConfigBytesKept) return;
    // Reads add up to 512 bytes at most: with 500 kept, a read of 100 adds its first 12.
    record_.config_bytes.append(read.bytes.substr(0, kConfigBytesKept - record_.config_bytes.size()));
}

void RunRecorder::drive_selected(const hostpc::DriveSelect& select) {
    record_.drive_asked = select.drive;
    record_.logical_drives = select.logical_drives;
    // ZUM.CFG is closed by then; a handle number may be given again.
    config_handle_ = -1;
}

// Each run adds to runs and to one outcome counter. not_zip counts a part of refused, so it must
// not be added to the total.
void RunRecorder::child_ended(const hostpc::ChildEnd& end) {
    ++record_.runs;
    record_.checking = end.checking;
    const hostpc::RunOutcome o = hostpc::run_outcome(end);
    switch (o.outcome) {
        case hostpc::Outcome::stamped: ++record_.stamped; break;
        case hostpc::Outcome::already: ++record_.already; break;
        case hostpc::Outcome::done: ++record_.done; break;
        case hostpc::Outcome::refused:
            ++record_.refused;
            if (o.reason == hostpc::kNotZipReason) ++record_.not_zip;
            break;
        case hostpc::Outcome::failed: ++record_.failed; break;
    }
    // The counters go on past the limit: 130 failed runs give failed 130 and 100 troubles, the
    // earliest ones.
    if (hostpc::leaves_without_comment(end) && record_.troubles.size() < RunRecord::kTroublesKept)
        record_.troubles.push_back(
            ArchiveTrouble{end.number, archive_outcome(o.outcome), archive_of(end), hostpc::printable_text(o.reason)});
}

void RunRecorder::display_failed(const hostpc::DisplayFailure& failure) {
    // The first error stays: a full disk recorded here is not replaced by a later failure of
    // another kind.
    if (failure.terminal || failure.error == EPIPE || record_.log_error != 0) return;
    record_.log_error = failure.error;
}

void RunRecorder::program_ended(const hostpc::ProgramEnd& end) {
    switch (end.ending) {
        case hostpc::ProgramEnding::normal: record_.ending = RunRecord::Ending::normal; break;
        case hostpc::ProgramEnding::error_report: record_.ending = RunRecord::Ending::error_report; break;
        case hostpc::ProgramEnding::refusal: record_.ending = RunRecord::Ending::refusal; break;
        case hostpc::ProgramEnding::stopped: record_.ending = RunRecord::Ending::stopped; break;
    }
    // Text, error and location are copied for every ending; the last two mean something only for
    // an error report.
    record_.ending_text = end.text;
    record_.error = end.error;
    record_.location = end.location;
}

void RunRecorder::pc_refused(const hostpc::PcRefusal& refusal) { record_.refusals.push_back(refusal.words); }

void read_program_ending(const Program& program, hostpc::ProgramEnd& end) {
    const ErrorState& error = program.rt.error;
    // A refusal outranks a reported error. With neither, the ending is left as the caller set it.
    if (error.refused) {
        end.ending = hostpc::ProgramEnding::refusal;
    } else if (error.reported != 0) {
        end.ending = hostpc::ProgramEnding::error_report;
        end.error = error.reported;
        // The module goes in the high 16 bits and the position in the low: module 2 and position
        // 46 give 0x2002E. Widening first keeps the shift in unsigned 32 bits.
        end.location = (std::uint32_t{error.location_module} << 16) | error.location_position;
    }
    // The length decides how much is taken, so the text needs no terminating zero.
    end.text.assign(reinterpret_cast<const char*>(error.ending_text), error.ending_length);
}

}  // namespace zum::app
