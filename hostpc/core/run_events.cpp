// The run's events handed to the listeners, and the words for how a child ended.
#include "hostpc/core/run_events.h"

#include <cstring>

namespace zum::hostpc {

// Boils a child's raw ending down to one outcome, words that outcome for the log, and passes the
// run's events on to the listeners. Both leaves_without_comment and child_ending_words start from
// run_outcome, so the verdict and its wording cannot disagree. The RunEvents methods only forward:
// they call the listeners one after another and return when the last is done. The listeners are
// held as plain pointers, so each must outlive the events told here.
RunOutcome run_outcome(const ChildEnd& end) {
    switch (end.ending) {
        case ChildEnding::could_not_start:
            return {Outcome::failed, std::string("could not start: ") + std::strerror(end.error)};
        case ChildEnding::not_run: return {Outcome::failed, "could not start: " + end.message};
        case ChildEnding::exited: break;
    }
    // Tested before the report: a child that reported "stamped" and then died of signal 9 gives
    // "killed by signal 9", not "exit status 137".
    if (end.signal != 0) return {Outcome::failed, "killed by signal " + std::to_string(end.signal)};
    switch (end.reported) {
        // A refusal or failure stands even with exit status 0; only the success reports below need
        // that status.
        case Reported::refused: return {Outcome::refused, end.reason};
        case Reported::failed: return {Outcome::failed, end.reason};
        case Reported::stamped:
            if (end.exit_status == 0) return {Outcome::stamped, ""};
            break;
        case Reported::already:
            if (end.exit_status == 0) return {Outcome::already, ""};
            break;
        case Reported::nothing: break;
    }
    // Reached without a report, or with a success report that the status contradicts: "stamped"
    // with status 3 ends as "exit status 3".
    if (end.exit_status == 0) return {Outcome::done, ""};
    return {Outcome::failed, "exit status " + std::to_string(end.exit_status)};
}

bool leaves_without_comment(const ChildEnd& end) {
    const Outcome o = run_outcome(end).outcome;
    // In a check, "stamped" is only a forecast and a silent exit 0 proves nothing, so both count
    // as without the comment.
    if (end.checking) return o != Outcome::already;
    return o == Outcome::refused || o == Outcome::failed;
}

std::string child_ending_words(const ChildEnd& end) {
    const RunOutcome o = run_outcome(end);
    if (end.checking) {
        switch (o.outcome) {
            case Outcome::already: return "carries the comment";
            case Outcome::stamped: return "would be stamped";
            case Outcome::refused: return "would be refused: " + o.reason;
            case Outcome::done:
            case Outcome::failed: break;
        }
        // The reason is empty after a silent exit 0, which has the outcome done.
        return "could not be checked: " + (o.reason.empty() ? std::string("the archiver did not say") : o.reason);
    }
    switch (o.outcome) {
        case Outcome::stamped: return "stamped";
        case Outcome::already: return "already carried the comment";
        case Outcome::done: return "done";
        case Outcome::refused: return "refused: " + o.reason;
        case Outcome::failed: break;
    }
    return "failed: " + o.reason;
}

void RunEvents::pc_called(const PcCall& call) {
    // No listener may be added during this loop, as push_back can invalidate its iterators.
    for (RunListener* l : listeners_) l->pc_called(call);
}

void RunEvents::path_called(const PathCall& call) {
    for (RunListener* l : listeners_) l->path_called(call);
}

void RunEvents::file_read(const FileRead& read) {
    // The bytes are a view, so a listener that keeps them must copy them.
    for (RunListener* l : listeners_) l->file_read(read);
}

void RunEvents::drive_selected(const DriveSelect& select) {
    for (RunListener* l : listeners_) l->drive_selected(select);
}

void RunEvents::console_text_coming(int fd) {
    for (RunListener* l : listeners_) l->console_text_coming(fd);
}

void RunEvents::console_text_written(const ConsoleText& text) {
    for (RunListener* l : listeners_) l->console_text_written(text);
}

void RunEvents::console_input_coming(int fd) {
    for (RunListener* l : listeners_) l->console_input_coming(fd);
}

void RunEvents::child_starting() {
    for (RunListener* l : listeners_) l->child_starting();
}

void RunEvents::child_ended(const ChildEnd& end) {
    for (RunListener* l : listeners_) l->child_ended(end);
}

void RunEvents::display_failed(const DisplayFailure& failure) {
    for (RunListener* l : listeners_) l->display_failed(failure);
}

void RunEvents::program_ended(const ProgramEnd& end) {
    // Nothing is queued: a listener added later never hears of this event.
    for (RunListener* l : listeners_) l->program_ended(end);
}

void RunEvents::pc_refused(const PcRefusal& refusal) {
    for (RunListener* l : listeners_) l->pc_refused(refusal);
}

}  // namespace zum::hostpc
