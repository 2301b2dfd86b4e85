// The test PC: the emulated PC built fresh for each run, the program or a body of
// the run time run on it, and what a test reads back from it.
#include "tests/support/test_pc.h"

#include <new>

#include "hostpc/core/memory_map.h"

namespace zum::test {

// Each run builds an emulated PC anew from the settings, has a Program placed in its memory and
// runs either a test's body or the whole program there. Both kinds of run go through the same
// boot, and their load callback sets the pointers to the Program and its run time. The screen,
// cursor, vector and output readers then look straight into the PC of the latest run, so a run
// must come before them.
TestPc::TestPc() {
    settings.display_fd = -1;
    settings.stdout_fd = -1;
    settings.drives[2] = drive_c.path();
    settings.environment = {"COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\"};
}

void TestPc::boot() {
    pc_ = std::make_unique<hostpc::HostPc>(settings);
    // Reset in place, since recorder_ was made over this very object. The recorder listens before
    // prepare is called, so events that prepare raises can reach it.
    record_ = app::RunRecord{};
    app::record_pc_settings(record_, pc_->settings());
    pc_->events().listen(recorder_);
    if (prepare) prepare(*pc_);
}

std::vector<std::uint32_t> TestPc::vectors() const {
    std::vector<std::uint32_t> table;
    for (std::uint32_t v = 0; v < 256; ++v) {
        // An entry is four bytes, offset word first: vector 21h is read at 84h and 86h, and
        // F000:1234 comes out as F0001234h.
        table.push_back(static_cast<std::uint32_t>(pc_->read16(v * 4) | (pc_->read16(v * 4 + 2) << 16)));
    }
    return table;
}

namespace {

// Carries the body through the plain void pointer that program_run hands on to run_body.
struct BodyContext {
    const std::function<void(Runtime&)>* body;
};

void run_body(Runtime& rt, void* context) {
    program_start(rt);
    (*static_cast<BodyContext*>(context)->body)(rt);
    program_end(rt);
}

}  // namespace

int TestPc::run(const std::function<void(Runtime&)>& body) {
    boot();
    return_code_ = pc_->run_program(
        sizeof(Program),
        [&](void* data, std::uint16_t psp, std::uint16_t data_end) {
            // Built inside the storage the PC provides, so the PC's memory owns it and nothing
            // here deletes it.
            program_ = new (data) Program{};
            rt_ = &program_->rt;
            rt_->variables = DriverVariables{&program_->vars, sizeof(BatchVariables)};
            // Both are segments, counted in 16 bytes: data_end 2000h with 100h more puts the top
            // at 2100h, leaving 4096 bytes.
            if (memory_after_data > 0)
                pc_->set_memory_top_seg(static_cast<std::uint16_t>(data_end + memory_after_data));
            BodyContext context{&body};
            program_run(*rt_, *pc_, ProgramImage{psp, data_end}, run_body, &context);
        },
        [this](hostpc::ProgramEnd& end) { read_ending(end); });
    return return_code_;
}

int TestPc::run_program() {
    boot();
    return_code_ = pc_->run_program(
        sizeof(Program),
        [&](void* data, std::uint16_t psp, std::uint16_t data_end) {
            if (memory_after_data > 0)
                pc_->set_memory_top_seg(static_cast<std::uint16_t>(data_end + memory_after_data));
            // Only the address is taken: unlike in run, no Program is constructed here, and
            // program_main gets the same storage.
            program_ = static_cast<Program*>(data);
            rt_ = &program_->rt;
            program_main(*pc_, data, ProgramImage{psp, data_end});
        },
        [this](hostpc::ProgramEnd& end) { read_ending(end); });
    return return_code_;
}

void TestPc::read_ending(hostpc::ProgramEnd& end) const {
    if (program_ != nullptr) app::read_program_ending(*program_, end);
}

std::uint16_t TestPc::error() const { return rt_ == nullptr ? 0 : rt_->error.reported; }

std::string TestPc::standard_output() const { return pc_->dos().standard_output(); }

const std::vector<std::string>& TestPc::commands() const { return pc_->exec().recorded_tails(); }

std::uint8_t* TestPc::cell(int row, int column) const {
    auto& video = pc_->video();
    // A page's 2000 or 4000 bytes are rounded up to a power of two. With 80 columns at segment
    // B800h, page 1, row 2, column 3 lies at B8000h + 1000h + A4h = B90A4h.
    const std::uint32_t page_size = video.columns() == 40 ? 2048 : 4096;
    const std::uint32_t at = (std::uint32_t{video.text_segment()} << 4) + video.active_page() * page_size +
                             static_cast<std::uint32_t>(((row - 1) * video.columns() + (column - 1)) * 2);
    return pc_->linear_memory(at);
}

std::uint8_t TestPc::character(int row, int column) const { return cell(row, column)[0]; }
std::uint8_t TestPc::attribute(int row, int column) const { return cell(row, column)[1]; }

std::string TestPc::row_text(int row) const {
    std::string text;
    for (int c = 1; c <= pc_->video().columns(); ++c) text.push_back(static_cast<char>(character(row, c)));
    return text;
}

int TestPc::cursor_row() const { return pc_->video().cursor_row(pc_->video().active_page()) + 1; }
int TestPc::cursor_column() const { return pc_->video().cursor_column(pc_->video().active_page()) + 1; }

std::string bytes_of(Runtime& rt, StrValue value) {
    // The length comes from the value, so NUL bytes within the text are kept.
    const std::uint8_t* p = str_bytes(rt, value);
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p), value.length);
}

StrValue value_of(Runtime& rt, const std::string& text) {
    return str_from_bytes(rt, static_cast<std::uint32_t>(text.size()),
                          reinterpret_cast<const std::uint8_t*>(text.data()));
}

}  // namespace zum::test
