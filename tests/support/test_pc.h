// The test PC: a fresh emulated PC per test, with temporary folders as drives, and
// the program or a piece of the run time run on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/run_recorder.h"
#include "driver/batch.h"
#include "hostpc/core/settings.h"
#include "hostpc/host_pc.h"
#include "runtime/runtime.h"
#include "tests/support/temp_folder.h"

namespace zum::test {

class TestPc {
public:
    TestPc();

    // Chosen before the run; drive C is a fresh temporary folder.
    hostpc::PcSettings settings;
    TempFolder drive_c;
    // Conventional memory ends this many paragraphs past the program's data, so
    // that the string space has just that much room (0: the default 640 KiB).
    int memory_after_data = 0;
    // Called once the PC is built, before the program is loaded.
    std::function<void(hostpc::HostPc&)> prepare;

    // Runs body as the driver would: after the start-up and program_start; a body
    // that returns ends with program_end. Gives the return code.
    int run(const std::function<void(Runtime&)>& body);
    // Runs the whole program.
    int run_program();

    hostpc::HostPc& pc() { return *pc_; }
    Runtime& rt() { return *rt_; }
    BatchVariables& vars() { return program_->vars; }
    bool ran() const { return pc_ != nullptr; }
    int return_code() const { return return_code_; }
    // The error the run reported, 0 for none.
    std::uint16_t error() const;
    // What DOS wrote to its standard output.
    std::string standard_output() const;
    // What the run came to, as the host program keeps it.
    const app::RunRecord& record() const { return record_; }
    // With settings.record_commands: the command tails Z:\COMMAND.COM was given.
    const std::vector<std::string>& commands() const;

    // The text buffer of the page in use: the character and attribute of a cell
    // (1-based) and a row's characters as a string.
    std::uint8_t character(int row, int column) const;
    std::uint8_t attribute(int row, int column) const;
    std::string row_text(int row) const;
    // The interrupt vector table as it stands.
    std::vector<std::uint32_t> vectors() const;
    // The cursor the BIOS keeps for the page, 1-based.
    int cursor_row() const;
    int cursor_column() const;

private:
    void boot();
    void read_ending(hostpc::ProgramEnd& end) const;
    std::uint8_t* cell(int row, int column) const;

    // Ends with the run: the record and its recorder outlive the PC's events.
    app::RunRecord record_;
    app::RunRecorder recorder_{record_};
    std::unique_ptr<hostpc::HostPc> pc_;
    Runtime* rt_ = nullptr;
    Program* program_ = nullptr;
    int return_code_ = -1;
};

// A value's bytes as a string.
std::string bytes_of(Runtime& rt, StrValue value);
// A value made from a string.
StrValue value_of(Runtime& rt, const std::string& text);

}  // namespace zum::test
