// DOS function 4B00h on the host: the program's path, command tail and environment
// read from the emulated memory, then the built-in interpreter or a host program.
#include "hostpc/shell/program_exec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "hostpc/core/host_pc.h"
#include "hostpc/kernel/dos_files.h"
#include "hostpc/kernel/dos_kernel.h"
#include "hostpc/kernel/drives.h"
#include "hostpc/shell/command_interpreter.h"
#include "hostpc/video/cp437.h"

namespace zum::hostpc {

namespace {

constexpr std::uint32_t kEnvironmentLimit = 0x8000;

// The entries of an environment block, up to the empty entry; nothing when the
// block has no end within its 32 KiB.
std::optional<std::vector<std::string>> read_environment(const HostPc& pc, std::uint16_t seg) {
    std::vector<std::string> entries;
    std::uint32_t at = 0;
    while (at < kEnvironmentLimit) {
        std::string entry = pc.read_string(FarPtr{seg, static_cast<std::uint16_t>(at)}, kEnvironmentLimit - at, 0);
        if (entry.empty()) return entries;
        at += static_cast<std::uint32_t>(entry.size()) + 1;
        entries.push_back(std::move(entry));
    }
    return std::nullopt;
}

struct Target {
    std::filesystem::path host;
    std::uint16_t error = 0;
};

// The DOS path's folder part, for telling a missing file from a missing path.
std::string folder_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/:");
    if (cut == std::string::npos) return "";
    if (path[cut] == ':') return path.substr(0, cut + 1);
    return cut == 0 || path[cut - 1] == ':' ? path.substr(0, cut + 1) : path.substr(0, cut);
}

std::uint16_t error_of_file(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return kErrFileNotFound;
    if (S_ISDIR(st.st_mode)) return kErrAccessDenied;
    if (!S_ISREG(st.st_mode) || ::access(file.c_str(), X_OK) != 0) return kErrBadFormat;
    return 0;
}

Target resolve(DosFiles& files, const std::string& path) {
    // An empty path names no file (and not the current directory).
    if (path.empty()) return Target{{}, kErrFileNotFound};
    if (auto host = files.host_path(path, true)) return Target{*host, error_of_file(*host)};
    if (!path.empty() && path[0] == '/') {
        std::error_code ignored;
        if (std::filesystem::exists(path, ignored)) return Target{path, error_of_file(path)};
        return Target{{},
                      std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ignored)
                          ? kErrFileNotFound
                          : kErrPathNotFound};
    }
    const std::string folder = folder_of(path);
    const bool folder_there = folder.empty() || files.host_path(folder, true).has_value();
    return Target{{}, folder_there ? kErrFileNotFound : kErrPathNotFound};
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t from = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > from) words.push_back(text.substr(from, i - from));
    }
    return words;
}

// A host name as the log can show it: printable UTF-8 as it is; a control byte
// (C0, DEL or C1), a byte that is not UTF-8, a backslash and a double quote as
// \xHH, so that no name reaches a terminal as a control sequence.
std::string printable(const std::string& name) {
    std::string out;
    std::size_t i = 0;
    while (i < name.size()) {
        const auto b = static_cast<unsigned char>(name[i]);
        std::size_t n = b < 0x80                ? 1
                        : b >= 0xC2 && b < 0xE0 ? 2
                        : b >= 0xE0 && b < 0xF0 ? 3
                        : b >= 0xF0 && b < 0xF5 ? 4
                                                : 0;
        std::uint32_t code = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = i + k < name.size() ? static_cast<unsigned char>(name[i + k]) : 0;
            if ((c & 0xC0) != 0x80) {
                n = 0;
                break;
            }
            code = (code << 6) | (c & 0x3Fu);
        }
        const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
        const bool bad = n == 0 || overlong || code < 0x20 || (code >= 0x7F && code < 0xA0) ||
                         (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF || code == '\\' || code == '"';
        if (bad) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
            ++i;
            continue;
        }
        out.append(name, i, n);
        i += n;
    }
    return out;
}

// The command of a tail for the built-in interpreter: what follows "/C".
std::string command_of(const std::string& tail_text) {
    std::size_t i = tail_text.find_first_not_of(" \t");
    if (i != std::string::npos && tail_text.compare(i, 2, "/C") == 0) i += 2;
    if (i != std::string::npos && tail_text.compare(i, 2, "/c") == 0) i += 2;
    i = tail_text.find_first_not_of(" \t", i == std::string::npos ? tail_text.size() : i);
    return i == std::string::npos ? std::string() : tail_text.substr(i);
}

std::uint16_t error_of_spawn(int failure) {
    switch (-failure) {
        case ENOENT: return kErrFileNotFound;
        case EACCES: return kErrAccessDenied;
        case ENOMEM: return kErrNoMemory;
        default: return kErrBadFormat;
    }
}

}  // namespace

ProgramExec::ProgramExec(HostPc& pc, DosKernel& dos) : pc_(pc), dos_(dos) {}
ProgramExec::~ProgramExec() = default;

void ProgramExec::execute(Regs& regs) {
    last_call_ = regs;
    if (regs.al() != 0) {
        dos_.fail(regs, kErrInvalidFunction);
        return;
    }
    const std::string path = pc_.read_string(FarPtr{regs.ds, regs.dx}, 128, 0);
    const std::uint32_t block = (std::uint32_t{regs.es} << 4) + regs.bx;
    std::uint16_t env_seg = pc_.read16(block);
    const FarPtr tail{pc_.read16(block + 4), pc_.read16(block + 2)};

    // The tail: its count byte, the text, and the carriage return that ends it.
    const std::uint8_t count = pc_.read8(linear(tail));
    const std::string tail_bytes = pc_.read_bytes(tail, std::size_t{count} + 2);
    std::string tail_text = tail_bytes.substr(1, count);
    if (const auto cr = tail_text.find('\r'); cr != std::string::npos) tail_text.resize(cr);

    if (env_seg == 0) env_seg = pc_.read16((std::uint32_t{pc_.psp_seg()} << 4) + 0x2C);
    const std::vector<std::string>* environment = current_environment(env_seg);
    if (environment == nullptr) {
        dos_.fail(regs, kErrBadEnvironment);
        return;
    }

    const bool builtin = Drives::is_interpreter_path(path);
    Target target;
    if (!builtin) target = resolve(dos_.files(), path);
    if (target.error != 0) {
        dos_.fail(regs, target.error);
        return;
    }
    if (dos_.free_paragraphs() < kChildParagraphs) {
        dos_.fail(regs, kErrNoMemory);
        return;
    }

    pc_.display().before_child();
    int code = 0;
    std::string not_run;
    if (builtin) {
        code = run_builtin(tail_bytes, tail_text, not_run);
    } else {
        std::vector<std::string> arguments{target.host.string()};
        for (auto& word : words_of(tail_text)) arguments.push_back(std::move(word));
        const auto& s = pc_.settings();
        const int streams[3] = {s.stdin_fd, s.stdout_fd, s.stderr_fd};
        std::vector<const char*> entries;
        for (const auto& entry : *environment) entries.push_back(entry.c_str());
        code = interpreter_spawn(target.host, arguments, dos_.files().current_host_folder(), streams, entries,
                                 &child_signals());
    }
    ++runs_.runs;
    std::string outcome = "done";
    if (code < 0) {
        outcome = "failed: could not be started";
    } else if (!not_run.empty()) {
        outcome = "failed: " + not_run;
    } else if (code != 0) {
        outcome = "failed: exit status " + std::to_string(code);
    }
    if (outcome != "done") ++runs_.failed;
    // The recording interpreter runs nothing and names no files: the note looks
    // the words up itself then, as for a host program.
    const bool interpreter_named = builtin && !pc_.settings().record_commands;
    pc_.display().after_child(
        run_note(builtin ? command_of(tail_text) : path + " " + tail_text, interpreter_named, outcome));
    if (code < 0) {
        dos_.fail(regs, error_of_spawn(code));
        return;
    }
    return_code_ = static_cast<std::uint16_t>(code & 0xFF);
    dos_.succeed(regs);
}

// The log's line about a run: its number, the command, the host name of each file
// it names under another DOS name (SUMMER~1.ZIP is "Summer Photos 2024.zip"), and
// how it ended. The built-in interpreter has told which files its words named;
// for a host program the words are looked up here.
std::string ProgramExec::run_note(const std::string& command, bool interpreter_named,
                                  const std::string& outcome) const {
    // The command is DOS text: shown as the screen shows it, a glyph per byte.
    std::string note = "run " + std::to_string(runs_.runs) + ": ";
    for (const char c : command) note += cp437_utf8(static_cast<std::uint8_t>(c));
    const auto name_note = [&note](const std::string& word, const std::filesystem::path& host) {
        const std::string name = host.filename().string();
        if (name != word) note += "  [" + word + " is \"" + printable(name) + "\"]";
    };
    if (interpreter_named) {
        for (const auto& [word, file] : named_files_) name_note(word, file.host);
        return note + "  -- " + outcome;
    }
    const CommandLine line = interpreter_parse(command);
    for (std::size_t w = 1; w < line.words.size(); ++w) {
        const std::string& word = line.words[w];
        if (word[0] == '-' || word[0] == '/') continue;
        if (const auto host = dos_.files().host_path(word, true)) name_note(word, *host);
    }
    return note + "  -- " + outcome;
}

int ProgramExec::run_builtin(const std::string& tail_bytes, const std::string& tail_text, std::string& not_run) {
    const auto& s = pc_.settings();
    named_files_.clear();
    if (s.record_commands) {
        recorded_.push_back(tail_bytes);
        if (s.child_hook) s.child_hook(tail_bytes);
        return 0;
    }
    DosFiles& files = dos_.files();
    InterpreterSetting& setting = interpreter_setting();
    setting.current_folder = files.current_host_folder();
    // The drive's folder as the real paths of its files begin, so that a program
    // can see a path lies inside it without resolving either.
    const int drive = files.drives().current();
    setting.drive_folder =
        files.drives().real_root(drive).empty() ? files.drives().root(drive) : files.drives().real_root(drive);
    if (setting_environment_ != environment_changes_) {
        setting.environment = environment_;
        setting_environment_ = environment_changes_;
    }
    setting.not_run = &not_run;
    host_error_ = 0;
    const int code = interpreter_run(setting, tail_text);
    setting.not_run = nullptr;  // it lives in the caller's frame
    return code;
}

// What stays the same from one command to the next is set up once: the host's
// folders of the search, the streams, the folder cache, the signals and the user.
InterpreterSetting& ProgramExec::interpreter_setting() {
    if (setting_) return *setting_;
    DosFiles& files = dos_.files();
    const auto& s = pc_.settings();
    InterpreterSetting& setting = setting_.emplace();
    setting.host_path = [this, &files](const std::string& dos_path, bool must_exist) {
        return files.host_path(dos_path, must_exist, &host_error_);
    };
    setting.host_path_error = [this] { return host_error_; };
    setting.host_file = [&files](const std::string& dos_path) { return files.host_file(dos_path); };
    setting.named_files = &named_files_;
    setting.search_folders = s.path_folders;
    setting.search_folders.push_back(s.program_folder);
    setting.stdin_fd = s.stdin_fd;
    setting.stdout_fd = s.stdout_fd;
    setting.stderr_fd = s.stderr_fd;
    setting.folders = &files.drives().folders();
    setting.search_memo = &search_memo_;
    setting.child_signals = &child_signals();
    return setting;
}

// The environment block is read again only when its bytes differ from the last
// one's: a program that starts many children hands the same block each time.
const std::vector<std::string>* ProgramExec::current_environment(std::uint16_t seg) {
    const std::uint8_t* block = pc_.memory(FarPtr{seg, 0});
    std::uint32_t end = 0;  // the zero of the empty entry that ends the block
    while (end < kEnvironmentLimit && block[end] != 0) {
        while (end < kEnvironmentLimit && block[end] != 0) ++end;
        ++end;
    }
    if (end >= kEnvironmentLimit) return nullptr;
    const std::string_view bytes(reinterpret_cast<const char*>(block), end + 1);
    if (environment_changes_ != 0 && bytes == environment_block_) return &environment_;
    auto entries = read_environment(pc_, seg);
    if (!entries) return nullptr;
    environment_ = std::move(*entries);
    environment_block_.assign(bytes);
    ++environment_changes_;
    return &environment_;
}

const ChildSignals& ProgramExec::child_signals() {
    if (!child_signals_) child_signals_ = interpreter_child_signals();
    return *child_signals_;
}

}  // namespace zum::hostpc
