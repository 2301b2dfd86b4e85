// The run's events handed to the listeners, and the words for how a child ended.
#include "hostpc/core/run_events.h"

namespace zum::hostpc {

bool child_failed(const ChildEnd& end) { return end.ending != ChildEnding::exited || end.exit_status != 0; }

std::string child_ending_words(const ChildEnd& end) {
    switch (end.ending) {
        case ChildEnding::could_not_start: return "failed: could not be started";
        case ChildEnding::not_run: return "failed: " + end.message;
        case ChildEnding::exited: break;
    }
    return end.exit_status == 0 ? "done" : "failed: exit status " + std::to_string(end.exit_status);
}

void RunEvents::pc_called(const PcCall& call) {
    for (RunListener* l : listeners_) l->pc_called(call);
}

void RunEvents::console_text_coming(int fd) {
    for (RunListener* l : listeners_) l->console_text_coming(fd);
}

void RunEvents::console_text_written(const ConsoleText& text) {
    for (RunListener* l : listeners_) l->console_text_written(text);
}

void RunEvents::child_starting() {
    for (RunListener* l : listeners_) l->child_starting();
}

void RunEvents::child_ended(const ChildEnd& end) {
    for (RunListener* l : listeners_) l->child_ended(end);
}

void RunEvents::program_ended(const ProgramEnd& end) {
    for (RunListener* l : listeners_) l->program_ended(end);
}

void RunEvents::pc_refused(const PcRefusal& refusal) {
    for (RunListener* l : listeners_) l->pc_refused(refusal);
}

}  // namespace zum::hostpc
