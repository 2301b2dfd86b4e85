// What happened in a run of the emulated PC, told once by the part of the PC where
// it happened, and handed to whoever listens: the display, the folder cache, the
// run's record. A listener keeps its own books and never calls back into the PC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zum::hostpc {

// The program called the PC: an interrupt, with the function it asked for in AH
// (and AL, where that names a sub-function).
struct PcCall {
    std::uint8_t vector = 0;
    std::uint8_t ah = 0;
    std::uint8_t al = 0;
};

// Text written through DOS to a console, a host descriptor.
struct ConsoleText {
    int fd = -1;
    std::string_view bytes;
};

// A word of a command that named a file of the drives, with the file's host name.
struct NamedFile {
    std::string word;
    std::string host_name;
};

// How a child program's run ended.
enum class ChildEnding : std::uint8_t {
    exited,           // it ran; exit_status says how it ended (128 + n: killed by signal n)
    not_run,          // the interpreter ran nothing: message is DOS's word for why
    could_not_start,  // the host refused to start it: error is the errno
};

struct ChildEnd {
    int number = 0;       // the run's number, from 1
    std::string command;  // the command as DOS text (code page 437)
    // The words after the program's name that name a file of the drives.
    std::vector<NamedFile> named_files;
    ChildEnding ending = ChildEnding::exited;
    int exit_status = 0;
    std::string message;
    int error = 0;
};

// Whether a child's run failed: it did not run, or ended with a status other than 0.
bool child_failed(const ChildEnd& end);
// How it ended, in the log's words: "done", "failed: exit status 7", ...
std::string child_ending_words(const ChildEnd& end);

enum class ProgramEnding : std::uint8_t {
    normal,        // it ended by itself
    error_report,  // a run-time error ended it after its report line
    refusal,       // it refused to run at start-up
};

struct ProgramEnd {
    ProgramEnding ending = ProgramEnding::normal;
    int return_code = 0;
    std::uint16_t error = 0;     // of an error report
    std::uint32_t location = 0;  // of an error report, 0 for none
    std::string text;            // the report line or the refusal, as the program wrote it
};

// The PC refused what the program asked for where DOS has only an error number for
// it, and says why in words: a name that matches several host names that differ
// only in letter case, none of them exactly.
struct PcRefusal {
    std::string words;
};

class RunListener {
public:
    virtual ~RunListener() = default;
    virtual void pc_called(const PcCall&) {}
    // Text is about to go to a console, and has gone there.
    virtual void console_text_coming(int /*fd*/) {}
    virtual void console_text_written(const ConsoleText&) {}
    // A child program is about to take over the console, and has ended.
    virtual void child_starting() {}
    virtual void child_ended(const ChildEnd&) {}
    virtual void program_ended(const ProgramEnd&) {}
    virtual void pc_refused(const PcRefusal&) {}
};

// The one seam: every part of the PC tells its events here, and each listener
// hears them in the order it was added.
class RunEvents final : public RunListener {
public:
    void listen(RunListener& listener) { listeners_.push_back(&listener); }

    void pc_called(const PcCall& call) override;
    void console_text_coming(int fd) override;
    void console_text_written(const ConsoleText& text) override;
    void child_starting() override;
    void child_ended(const ChildEnd& end) override;
    void program_ended(const ProgramEnd& end) override;
    void pc_refused(const PcRefusal& refusal) override;

private:
    std::vector<RunListener*> listeners_;
};

}  // namespace zum::hostpc
