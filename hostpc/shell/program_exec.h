// Program execution in the emulated DOS (function 4B00h): the built-in command
// interpreter Z:\COMMAND.COM, or a host executable that COMSPEC names.
//
// The path is a DOS path of the emulated drives; failing that, an absolute host path
// ("/usr/bin/...") of an existing file. A host executable is started with the words
// of the command tail, in the host folder of the current directory. DOS's errors:
// a missing file 2, a missing path 3, a folder 5, a file that is no program 11, too
// little memory above the program's block 8, an environment without its end 10.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostpc/shell/command_interpreter.h"
#include "machine/machine.h"

namespace zum::hostpc {

class HostPc;
class DosKernel;

// What the child programs' runs came to, for the log and the host's exit status.
struct ChildRuns {
    int runs = 0;
    // Runs that ended with a nonzero exit status, or in which nothing ran (a
    // missing program, a redirection that could not be made).
    int failed = 0;
};

class ProgramExec {
public:
    ProgramExec(HostPc& pc, DosKernel& dos);
    ~ProgramExec();

    void execute(Regs& regs);  // 4Bh
    // For 4Dh: the termination type (0, a normal end) and the child's exit code.
    std::uint16_t last_return_code() const { return return_code_; }
    // With the recording interpreter: every command tail given to it, count byte,
    // text and the byte that ends it.
    const std::vector<std::string>& recorded_tails() const { return recorded_; }
    // The registers of the last call, as the program gave them.
    const Regs& last_call() const { return last_call_; }
    const ChildRuns& child_runs() const { return runs_; }

    // What a program needs above the block of its parent, in paragraphs.
    static constexpr std::uint32_t kChildParagraphs = 0x100;

private:
    int run_builtin(const std::string& tail_bytes, const std::string& tail_text, std::string& not_run);
    // The entries of the environment block at seg; none when it has no end within
    // its 32 KiB.
    const std::vector<std::string>* current_environment(std::uint16_t seg);
    // interpreter_named: the files the command names are the ones the built-in
    // interpreter found (named_files_).
    std::string run_note(const std::string& command, bool interpreter_named, const std::string& outcome) const;

    // The signals each child resets, read at the first child: the host program has
    // set its handlers by then.
    const ChildSignals& child_signals();
    InterpreterSetting& interpreter_setting();

    HostPc& pc_;
    DosKernel& dos_;
    std::optional<ChildSignals> child_signals_;
    std::optional<InterpreterSetting> setting_;
    ProgramSearchMemo search_memo_;
    int host_error_ = 0;                                         // why the interpreter's last host_path gave nothing
    std::vector<std::pair<std::string, HostFile>> named_files_;  // by the interpreter's last command
    // The last environment block read: its bytes and its entries, and how often it
    // changed (the interpreter's setting holds the entries of change number
    // setting_environment_).
    std::string environment_block_;
    std::vector<std::string> environment_;
    std::uint64_t environment_changes_ = 0;
    std::uint64_t setting_environment_ = 0;
    std::uint16_t return_code_ = 0;
    std::vector<std::string> recorded_;
    Regs last_call_{};
    ChildRuns runs_;
};

}  // namespace zum::hostpc
