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

#include "hostpc/core/pc_memory.h"
#include "hostpc/core/run_events.h"
#include "hostpc/core/settings.h"
#include "hostpc/kernel/dos_kernel.h"
#include "hostpc/shell/command_interpreter.h"
#include "machine/machine.h"

namespace zum::hostpc {

// Each run is told to the run's events: that a child is about to start, and how
// it ended, with its number, its command and the files its words named.
class ProgramExec final : public ProgramLoader {
public:
    ProgramExec(PcMemory& memory, const PcSettings& settings, DosKernel& dos, RunEvents& events);
    ~ProgramExec() override;
    ProgramExec(const ProgramExec&) = delete;
    ProgramExec& operator=(const ProgramExec&) = delete;

    void execute(Regs& regs) override;  // 4Bh
    // For 4Dh: the termination type (0, a normal end) and the child's exit code.
    std::uint16_t last_return_code() const override { return return_code_; }
    // With the recording interpreter: every command tail given to it, count byte,
    // text and the byte that ends it.
    const std::vector<std::string>& recorded_tails() const { return recorded_; }
    // The registers of the last call, as the program gave them.
    const Regs& last_call() const { return last_call_; }

    // What a program needs above the block of its parent, in paragraphs.
    static constexpr std::uint32_t kChildParagraphs = 0x100;

private:
    int run_builtin(const std::string& tail_bytes, const std::string& tail_text, std::string& not_run,
                    ChildReport& report);
    // The entries of the environment block at seg; none when it has no end within
    // its 32 KiB.
    const std::vector<std::string>* current_environment(std::uint16_t seg);
    // The files a command's words name, looked up on the drives, for a command the
    // built-in interpreter did not run itself.
    std::vector<NamedFile> files_named_by(const std::string& command);

    // The signals each child resets, read at the first child: the host program has
    // set its handlers by then.
    const ChildSignals& child_signals();
    InterpreterSetting& interpreter_setting();

    PcMemory& memory_;
    const PcSettings& settings_;
    DosKernel& dos_;
    RunEvents& events_;
    std::optional<ChildSignals> child_signals_;
    std::optional<InterpreterSetting> setting_;
    ProgramSearchMemo search_memo_;
    std::filesystem::path plain_folder_;                         // a current folder found to be its own real path
    std::filesystem::path look_only_refused_;                    // a program a check would not start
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
    int runs_ = 0;
};

}  // namespace zum::hostpc
