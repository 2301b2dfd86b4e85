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

#include "hostpc/core/printable.h"
#include "hostpc/kernel/dos_files.h"
#include "hostpc/kernel/dos_kernel.h"
#include "hostpc/kernel/drives.h"
#include "hostpc/shell/command_interpreter.h"

namespace zum::hostpc {

namespace {

constexpr std::uint32_t kEnvironmentLimit = 0x8000;

// The entries of an environment block, up to the empty entry; nothing when the
// block has no end within its 32 KiB.
std::optional<std::vector<std::string>> read_environment(const PcMemory& memory, std::uint16_t seg) {
    std::vector<std::string> entries;
    std::uint32_t at = 0;
    while (at < kEnvironmentLimit) {
        std::string entry = memory.read_string(FarPtr{seg, static_cast<std::uint16_t>(at)}, kEnvironmentLimit - at, 0);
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
    if (auto host = files.host_path(path, Existence::required)) return Target{*host, error_of_file(*host)};
    if (!path.empty() && path[0] == '/') {
        std::error_code ignored;
        if (std::filesystem::exists(path, ignored)) return Target{path, error_of_file(path)};
        return Target{{},
                      std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ignored)
                          ? kErrFileNotFound
                          : kErrPathNotFound};
    }
    const std::string folder = folder_of(path);
    const bool folder_there = folder.empty() || files.host_path(folder, Existence::required).has_value();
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
        case EAGAIN:  // no process left for it
        case ENOMEM: return kErrNoMemory;
        default: return kErrBadFormat;
    }
}

}  // namespace

ProgramExec::ProgramExec(PcMemory& memory, const PcSettings& settings, DosKernel& dos, RunEvents& events)
    : memory_(memory), settings_(settings), dos_(dos), events_(events) {}
ProgramExec::~ProgramExec() = default;

void ProgramExec::execute(Regs& regs) {
    last_call_ = regs;
    if (regs.al() != 0) {
        dos_.fail(regs, kErrInvalidFunction);
        return;
    }
    const std::string path = memory_.read_string(FarPtr{regs.ds, regs.dx}, 128, 0);
    const std::uint32_t block = (std::uint32_t{regs.es} << 4) + regs.bx;
    std::uint16_t env_seg = memory_.read16(block);
    const FarPtr tail{memory_.read16(block + 4), memory_.read16(block + 2)};

    // The tail: its count byte, the text, and the carriage return that ends it.
    const std::uint8_t count = memory_.read8(linear(tail));
    const std::string tail_bytes = memory_.read_bytes(tail, std::size_t{count} + 2);
    std::string tail_text = tail_bytes.substr(1, count);
    if (const auto cr = tail_text.find('\r'); cr != std::string::npos) tail_text.resize(cr);

    if (env_seg == 0) env_seg = memory_.read16((std::uint32_t{dos_.psp_seg()} << 4) + 0x2C);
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

    // A check runs only the built-in interpreter, which knows which archiver it
    // starts; another interpreter could start anything.
    if (settings_.check_only && !builtin) {
        throw ProgramStopped{
            "a check runs no command interpreter but the built-in Z:\\COMMAND.COM, and COMSPEC "
            "names " +
            printable_text(path)};
    }
    events_.child_starting();
    ChildEnd end;
    end.number = ++runs_;
    end.checking = settings_.check_only;
    ChildReport report;
    int code = 0;
    if (builtin) {
        code = run_builtin(tail_bytes, tail_text, end.message, report);
    } else {
        std::vector<std::string> arguments{target.host.string()};
        for (auto& word : words_of(tail_text)) arguments.push_back(std::move(word));
        const int streams[3] = {settings_.stdin_fd, settings_.stdout_fd, settings_.stderr_fd};
        std::vector<const char*> entries;
        for (const auto& entry : *environment) entries.push_back(entry.c_str());
        code = interpreter_spawn(target.host, arguments, dos_.files().current_host_folder(), streams, entries,
                                 &child_signals(), &report);
    }
    if (!look_only_refused_.empty()) {
        throw ProgramStopped{"a check runs no archiver but the stand-in beside zum, and found " +
                             printable_text(look_only_refused_.string()) + " first"};
    }
    end.reported = report.reported;
    end.reason = std::move(report.reason);
    end.signal = report.signal;
    end.command = builtin ? command_of(tail_text) : path + " " + tail_text;
    if (code < 0) {
        end.ending = ChildEnding::could_not_start;
        end.error = -code;
    } else if (!end.message.empty()) {
        end.ending = ChildEnding::not_run;
    } else {
        end.exit_status = code;
    }
    // The built-in interpreter has told which files its words named; for a host
    // program, the recording interpreter (which runs nothing) and a command the
    // interpreter did not start they are looked up.
    if (builtin && !settings_.record_commands && !named_files_.empty()) {
        for (const auto& [word, file] : named_files_) end.named_files.push_back({word, file.host.filename().string()});
    } else {
        end.named_files = files_named_by(end.command);
    }
    events_.child_ended(end);
    if (code < 0) {
        dos_.fail(regs, error_of_spawn(code));
        return;
    }
    return_code_ = static_cast<std::uint16_t>(code & 0xFF);
    dos_.succeed(regs);
}

std::vector<NamedFile> ProgramExec::files_named_by(const std::string& command) {
    std::vector<NamedFile> named;
    const CommandLine line = interpreter_parse(command);
    for (std::size_t w = 1; w < line.words.size(); ++w) {
        const std::string& word = line.words[w];
        if (word[0] == '-' || word[0] == '/') continue;
        if (const auto host = dos_.files().host_path(word, Existence::required))
            named.push_back({word, host->filename().string()});
    }
    return named;
}

int ProgramExec::run_builtin(const std::string& tail_bytes, const std::string& tail_text, std::string& not_run,
                             ChildReport& report) {
    const auto& s = settings_;
    named_files_.clear();
    if (s.record_commands) {
        recorded_.push_back(tail_bytes);
        if (s.child_hook) s.child_hook(tail_bytes);
        return 0;
    }
    DosFiles& files = dos_.files();
    InterpreterSetting& setting = interpreter_setting();
    setting.current_folder = files.current_host_folder();
    // The archive folder as the real paths of its files begin, so that a program
    // can see a path lies inside it without resolving either: the drives follow a
    // link only below the folder that holds it, and the archiver is held to the
    // same folder when it opens the archive, whatever link appears there meanwhile.
    // A folder whose path was found without a link is named by that path from then
    // on: the program resolves the path it is given when it opens the archive, so a
    // link swapped onto it later leads the program where the folder's real path
    // looked at again would. One reached through a link is looked at for each.
    // A real path outside the drive came through a link the drives would not follow
    // (one swapped in for a folder on the way since it was entered): the folder is
    // named as it is, and the archiver, following no link on its way to it,
    // refuses what lies there.
    if (setting.current_folder.native() == plain_folder_.native()) {
        setting.inside_folder = setting.current_folder;
    } else {
        std::error_code unknown;
        const auto real = std::filesystem::canonical(setting.current_folder, unknown);
        const bool in_drive = !unknown && files.drives().holds_real_path(files.drives().current(), real);
        setting.inside_folder = in_drive ? real : setting.current_folder;
        if (in_drive && real.native() == setting.current_folder.native()) plain_folder_ = setting.current_folder;
    }
    if (setting_environment_ != environment_changes_) {
        setting.environment = environment_;
        setting_environment_ = environment_changes_;
    }
    setting.not_run = &not_run;
    setting.report = &report;
    host_error_ = 0;
    const int code = interpreter_run(setting, tail_text);
    setting.not_run = nullptr;  // they live in the caller's frame
    setting.report = nullptr;
    return code;
}

// What stays the same from one command to the next is set up once: the host's
// folders of the search, the streams, the folder cache, the signals and the user.
InterpreterSetting& ProgramExec::interpreter_setting() {
    if (setting_) return *setting_;
    DosFiles& files = dos_.files();
    const auto& s = settings_;
    InterpreterSetting& setting = setting_.emplace();
    setting.host_path = [this, &files](const std::string& dos_path, Existence existence) {
        return files.host_path(dos_path, existence, &host_error_);
    };
    setting.host_path_error = [this] { return host_error_; };
    setting.host_file = [&files](const std::string& dos_path) { return files.host_file(dos_path); };
    setting.named_files = &named_files_;
    setting.search_folders = s.path_folders;
    setting.search_folders.push_back(s.program_folder);
    setting.program_folder = s.program_folder;
    setting.console_reader = [this] { return dos_.console_input().open_reader(); };
    setting.stdin_fd = s.stdin_fd;
    setting.stdout_fd = s.stdout_fd;
    setting.stderr_fd = s.stderr_fd;
    setting.folders = &files.drives().folders();
    setting.search_memo = &search_memo_;
    setting.child_signals = &child_signals();
    if (s.check_only) {
        setting.look_only_program = s.program_folder / "PKZIP.EXE";
        setting.look_only_refused = &look_only_refused_;
    }
    return setting;
}

// The environment block is read again only when its bytes differ from the last
// one's: a program that starts many children hands the same block each time.
const std::vector<std::string>* ProgramExec::current_environment(std::uint16_t seg) {
    const std::uint8_t* block = memory_.at(FarPtr{seg, 0});
    std::uint32_t end = 0;  // the zero of the empty entry that ends the block
    while (end < kEnvironmentLimit && block[end] != 0) {
        while (end < kEnvironmentLimit && block[end] != 0) ++end;
        ++end;
    }
    if (end >= kEnvironmentLimit) return nullptr;
    const std::string_view bytes(reinterpret_cast<const char*>(block), end + 1);
    if (environment_changes_ != 0 && bytes == environment_block_) return &environment_;
    auto entries = read_environment(memory_, seg);
    if (!entries) return nullptr;
    environment_ = std::move(*entries);
    environment_block_.assign(bytes);
    ++environment_changes_;
    return &environment_;
}

const ChildSignals& ProgramExec::child_signals() {
    if (!child_signals_) {
        const auto& at_start = settings_.signals_ignored_at_start;
        child_signals_ = interpreter_child_signals(at_start ? &*at_start : nullptr);
    }
    return *child_signals_;
}

}  // namespace zum::hostpc
