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

// A DOS call that named a path, as it ended: told by the kernel's files for the
// calls that open, search or change to a path.
struct PathCall {
    std::uint8_t function = 0;  // AH
    std::uint16_t error = 0;    // DOS's error code; 0: it succeeded
    int handle = -1;            // the handle an open gave
    std::string_view dos_path;  // as the program gave it
    // Where it led on the host: the file or folder, or where it would lie (the
    // deepest folder found and the rest as written); empty: on no mounted drive.
    std::string host_path;
    // For a name not found: the DOS name (an 8.3 alias) of the entry of its folder
    // whose host name it spells, which DOS reaches only by that alias, and that
    // host name.
    std::string alias_hint;
    std::string alias_for;
    // The host folder of its drive, when a call failed because that folder is
    // not there (or no folder).
    std::string drive_gone;
};

// A read of a file through DOS (not a device): the bytes it gave.
struct FileRead {
    int handle = -1;
    std::string_view bytes;
};

// The program asked DOS to select a drive (0 = A); DOS answered its count of
// logical drives.
struct DriveSelect {
    int drive = 0;
    int logical_drives = 0;
};

// A word of a command that named a file of the drives, with the file's host name.
struct NamedFile {
    std::string word;
    std::string host_name;
};

// What the archiver said of its run on its report channel (see
// command_interpreter.h); nothing when it said nothing that counts.
enum class Reported : std::uint8_t { nothing, stamped, already, refused, failed };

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
    int signal = 0;  // the signal that ended it (exit_status is then 128 + signal); 0: it exited
    std::string message;
    int error = 0;
    // What it said on its report channel, and the reason of a refusal or failure.
    Reported reported = Reported::nothing;
    std::string reason;
    // The archiver was only asked to look (zum --check): "stamped" means it would be.
    bool checking = false;
};

// What a child's run came to for its archive. A report counts only where it
// agrees with what zum knows itself: a run killed by a signal failed whatever it
// said, and a report of success from a run that ended with a status other than 0
// is no report. An archiver that says nothing is told by its exit status alone:
// 0 is "done", anything else failed.
enum class Outcome : std::uint8_t { stamped, already, done, refused, failed };
struct RunOutcome {
    Outcome outcome = Outcome::done;
    std::string reason;  // of a refusal or failure, printable ASCII or DOS's words
};
RunOutcome run_outcome(const ChildEnd& end);
// Whether the run left its archive without the comment: refused or failed (for a
// check, anything but "carries the comment").
bool leaves_without_comment(const ChildEnd& end);
// How it ended, in the log's words: "stamped", "already carried the comment",
// "refused: not a ZIP archive", "done", "failed: exit status 7", ...; for a
// check, "carries the comment", "would be stamped", "would be refused: ...".
std::string child_ending_words(const ChildEnd& end);
// The reason the archiver gives for a file that is no ZIP archive at all.
inline constexpr std::string_view kNotZipReason = "not a ZIP archive";

// A write to the display failed: what it held, and what follows, may be lost. Told
// once, at the first write that failed.
struct DisplayFailure {
    int fd = -1;
    int error = 0;          // the errno
    bool terminal = false;  // the display is a terminal; otherwise a log (a file, a pipe)
};

enum class ProgramEnding : std::uint8_t {
    normal,        // it ended by itself
    error_report,  // a run-time error ended it after its report line
    refusal,       // it refused to run at start-up
    stopped,       // the PC stopped it: text says why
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
    // Facts of the kernel's files, for explaining a failure.
    virtual void path_called(const PathCall&) {}
    virtual void file_read(const FileRead&) {}
    virtual void drive_selected(const DriveSelect&) {}
    // Text is about to go to a console, and has gone there.
    virtual void console_text_coming(int /*fd*/) {}
    virtual void console_text_written(const ConsoleText&) {}
    // The program is about to read a console (a host descriptor).
    virtual void console_input_coming(int /*fd*/) {}
    // A child program is about to take over the console, and has ended.
    virtual void child_starting() {}
    virtual void child_ended(const ChildEnd&) {}
    virtual void display_failed(const DisplayFailure&) {}
    virtual void program_ended(const ProgramEnd&) {}
    virtual void pc_refused(const PcRefusal&) {}
};

// The one seam: every part of the PC tells its events here, and each listener
// hears them in the order it was added.
class RunEvents final : public RunListener {
public:
    void listen(RunListener& listener) { listeners_.push_back(&listener); }

    void pc_called(const PcCall& call) override;
    void path_called(const PathCall& call) override;
    void file_read(const FileRead& read) override;
    void drive_selected(const DriveSelect& select) override;
    void console_text_coming(int fd) override;
    void console_text_written(const ConsoleText& text) override;
    void console_input_coming(int fd) override;
    void child_starting() override;
    void child_ended(const ChildEnd& end) override;
    void display_failed(const DisplayFailure& failure) override;
    void program_ended(const ProgramEnd& end) override;
    void pc_refused(const PcRefusal& refusal) override;

private:
    std::vector<RunListener*> listeners_;
};

}  // namespace zum::hostpc
