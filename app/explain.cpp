// The error report explained: the location's words from the table of call sites,
// the file and host path of the DOS call that failed, and hints for the mistakes
// a new user makes most: ZUM.CFG written with Unix line ends, a byte-order mark, a
// comment line or a host path; a drive whose folder is missing or not mounted; a
// folder written by its host name where DOS reaches it by its alias.
#include "app/explain.h"

#include <string_view>

#include "driver/call_sites.h"
#include "driver/literals.h"
#include "hostpc/core/printable.h"
#include "machine/bytes.h"
#include "runtime/error_codes.h"

namespace zum::app {

namespace {

struct SiteWords {
    std::uint16_t position;
    const char* words;
};

constexpr SiteWords kSites[] = {
#define ZUM_SITE_WORDS(name, position, words) {position, words},
    ZUM_CALL_SITES(ZUM_SITE_WORDS)
#undef ZUM_SITE_WORDS
};

// What an error number means, in a few words.
const char* meaning_of(std::uint16_t error) {
    switch (error) {
        case kErrorArgument: return "an argument out of range";
        case kErrorOverflow: return "a count overflowed";
        case kErrorOutOfMemory: return "out of memory";
        case kErrorDivision: return "a division fault";
        case kErrorTooManyValues: return "too many values at once";
        case kErrorTooLong: return "a value longer than 32,750 bytes";
        case kErrorNoPaper: return "the printer is out of paper";
        case kErrorUnclassified: return "a DOS failure";
        case kErrorNotOpen: return "a file that is not open";
        case kErrorFileNotFound: return "file not found";
        case kErrorModeConflict: return "a device that cannot be read";
        case kErrorNumberInUse: return "a file number in use";
        case kErrorDeviceFailure: return "the drive failed";
        case kErrorEndOfFile: return "a value read past the end of the file";
        case kErrorUnusableName: return "a file name that is empty or holds * or ?";
        case kErrorNoHandle: return "too many open files";
        case kErrorNoSuchDrive: return "no such drive";
        case kErrorProtected: return "a write-protected disk or a sharing conflict";
        case kErrorNotReady: return "the drive is not ready";
        case kErrorMediumFault: return "a read or write fault";
        case kErrorOtherDevice: return "not the same device";
        case kErrorNoAccess: return "access denied";
        case kErrorPathNotFound: return "path not found";
        case kErrorMemoryBlocks: return "DOS's memory blocks are damaged";
        case kErrorNoSerialPort: return "a serial port, which zum does not read";
        default: return "";
    }
}

// DOS text (a path, a value of ZUM.CFG) as it may be shown: printable ASCII as
// it is, any other byte as \xHH. Not the screen's glyphs, as the log shows a
// command: the mistakes explained here are bytes that no glyph makes plain (a
// line feed, a byte-order mark), and the line must show them.
std::string shown(std::string_view dos_text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char ch : dos_text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            text += ch;
        } else {
            text += "\\x";
            text += kHex[c >> 4];
            text += kHex[c & 0x0F];
        }
    }
    return text;
}

char upper_ascii(char c) { return static_cast<char>(zum::upper_ascii(static_cast<std::uint8_t>(c))); }

// The first value of ZUM.CFG as the field grammar reads it, near enough for a
// hint: blanks before it skipped, a value in quotes without them, else up to a
// comma, a line end or a Ctrl-Z; tabs dropped.
std::string first_value(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] == ' ') ++i;
    std::string value;
    if (i < bytes.size() && bytes[i] == '"') {
        const std::size_t end = bytes.find('"', i + 1);
        return bytes.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    }
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == ',' || c == '\r' || c == '\n' || c == '\x1a') break;
        if (c != '\t') value += c;
    }
    return value;
}

bool has_bom(const std::string& bytes) { return bytes.rfind("\xEF\xBB\xBF", 0) == 0; }

// Whether a line ends in a line feed without a carriage return before it.
bool has_unix_line_end(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
    }
    return false;
}

std::string drive_name(int drive) { return std::string(1, static_cast<char>('A' + drive)) + ":"; }

// The DOS path of a host path that lies on a mounted drive, else empty.
std::string dos_path_of_host(const std::string& host, const RunRecord& record) {
    std::size_t best = 0;
    std::string dos;
    for (int d = 0; d < 26; ++d) {
        const std::string& root = record.drive_folders[static_cast<std::size_t>(d)];
        if (root.empty()) continue;
        std::string prefix = root;
        if (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
        const bool inside = host == prefix || (host.rfind(prefix + "/", 0) == 0) || prefix == "/";
        if (!inside || prefix.size() < best) continue;
        best = prefix.size();
        std::string rest = host.substr(prefix == "/" ? 1 : prefix.size());
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        dos = drive_name(d) + "\\";
        for (const char c : rest) dos += c == '/' ? '\\' : upper_ascii(c);
    }
    return dos;
}

// The path with the name the alias stands for replaced by the alias.
std::string with_alias(const std::string& dos_path, const FailedCall& call) {
    const std::string upper_for = [&] {
        std::string u;
        for (const char c : call.alias_for) u += upper_ascii(c);
        return u;
    }();
    std::string rewritten;
    std::size_t from = 0;
    while (from <= dos_path.size()) {
        std::size_t to = dos_path.find('\\', from);
        if (to == std::string::npos) to = dos_path.size();
        std::string part = dos_path.substr(from, to - from);
        std::string upper_part;
        for (const char c : part) upper_part += upper_ascii(c);
        rewritten += upper_part == upper_for ? call.alias_hint : part;
        if (to < dos_path.size()) rewritten += '\\';
        from = to + 1;
    }
    return rewritten;
}

// The file or folder the failed call named: its DOS path and its host path.
std::string named(const FailedCall& call) {
    std::string text = ": " + shown(call.dos_path);
    if (!call.host_path.empty()) text += " (host: " + call.host_path + ")";
    return text;
}

// Why the first value of ZUM.CFG names no drive, and what to write instead.
std::string drive_hint(const RunRecord& record) {
    const std::string& bytes = record.config_bytes;
    if (record.config_read && has_bom(bytes))
        return "ZUM.CFG begins with a UTF-8 byte-order mark (EF BB BF), taken for the drive letter: save it without "
               "one, as plain ASCII or code page 437";
    const std::string value = record.config_read ? first_value(bytes) : "";
    if (record.config_read && value.empty())
        return "the first value of ZUM.CFG, the archive folder, is empty: write it as a drive letter, a colon and a "
               "full path, such as C:\\ZIPS";
    if (value.empty()) return "";
    const std::string quoted = "\"" + shown(value) + "\"";
    if (value[0] == '#' || value[0] == ';')
        return "the first value of ZUM.CFG is " + quoted +
               ": ZUM.CFG has no comment lines, its first line is the archive folder, such as C:\\ZIPS";
    if (value[0] == '/') {
        const std::string dos = dos_path_of_host(value, record);
        return "the first value of ZUM.CFG is the host path " + quoted + ": ZUM.CFG takes DOS paths of zum's drives" +
               (dos.empty() ? std::string(", such as C:\\ZIPS") : ", here " + shown(dos));
    }
    const char letter = upper_ascii(value[0]);
    const std::string last = drive_name(record.logical_drives > 0 ? record.logical_drives - 1 : 4);
    if (value.size() < 2 || value[1] != ':') {
        return "the first value of ZUM.CFG, " + quoted + ", has no drive letter: its first character, " +
               shown(std::string(1, value[0])) + ", is taken for one (past the last drive, " + last +
               "): write a drive letter, a colon and a full path, such as C:\\" + shown(value);
    }
    if (letter >= 'A' && letter <= 'Z')
        return "drive " + std::string(1, letter) + ": lies past the last drive (" + last +
               "); mount a folder there with " + "ZUM_DRIVE_" + std::string(1, letter);
    return "its first character, " + shown(std::string(1, value[0])) + ", names no drive";
}

// Why ZUM.CFG ran out before its second value.
std::string second_value_hint(const RunRecord& record) {
    const std::string& bytes = record.config_bytes;
    if (!record.config_read) return "";
    if (bytes.empty()) return "ZUM.CFG is empty: it needs two values, the archive folder and the comment file";
    if (has_unix_line_end(bytes))
        return "its lines end in a line feed alone (Unix line ends) and run together into one value: end them with "
               "CR LF, or put a comma between the two values";
    if (bytes.find('\x1a') != std::string::npos) return "ZUM.CFG holds a Ctrl-Z (1Ah) byte, which ends it there";
    return "ZUM.CFG holds one value; it needs two, the archive folder and the comment file";
}

// A hint for a path that did not lead where it should.
std::string path_hint(const RunRecord& record) {
    const FailedCall& call = record.failed_call;
    if (record.failed_call_drive_gone) {
        const bool lettered = call.dos_path.size() >= 2 && call.dos_path[1] == ':';
        const std::string drive = lettered ? std::string(1, upper_ascii(call.dos_path[0])) : std::string("the");
        return "the folder of drive " + drive + (lettered ? ":, " : ", ") + call.host_path +
               ", is not there: ZUM_DRIVE_" + (lettered ? drive : std::string("x")) + " must name a folder that exists";
    }
    if (!call.alias_hint.empty())
        return "DOS reaches the host name \"" + hostpc::printable_text(call.alias_for) + "\" only by its 8.3 alias " +
               shown(call.alias_hint) + ": write " + shown(with_alias(call.dos_path, call));
    if (call.host_path.empty() && call.dos_path.size() >= 2 && call.dos_path[1] == ':') {
        const char letter = upper_ascii(call.dos_path[0]);
        if (letter >= 'A' && letter <= 'Y')
            return "drive " + std::string(1, letter) + ": is not mounted: set ZUM_DRIVE_" + std::string(1, letter) +
                   " to a host folder";
    }
    return "";
}

// The file the report is about, and a hint, by the location's call.
std::string details(const RunRecord& record) {
    const auto position = static_cast<std::uint16_t>(record.location & 0xFFFF);
    const FailedCall* call = record.has_failed_call ? &record.failed_call : nullptr;
    std::string text;
    std::string hint;
    switch (position) {
        case kSiteConfigOpen:
            if (call != nullptr) text = named(*call);
            if (record.error == kErrorFileNotFound)
                hint = "ZUM.CFG must lie in the folder zum starts in (or the one -C names)";
            break;
        case kSiteConfigDir:
        case kSiteConfigComment:
            if (record.config_read) text = ": ZUM.CFG (host: " + record.config_host_path + ")";
            if (record.error == kErrorEndOfFile) hint = second_value_hint(record);
            break;
        case kSiteChangeDrive:
            if (record.error == kErrorArgument) hint = drive_hint(record);
            break;
        case kSiteChangeDir:
            if (call != nullptr) text = named(*call);
            if (call != nullptr) hint = path_hint(record);
            if (hint.empty() && record.config_read) {
                const std::string value = first_value(record.config_bytes);
                if (!value.empty() && (value.size() < 2 || value[1] != ':'))
                    hint = "the first value of ZUM.CFG, \"" + shown(value) +
                           "\", has no drive letter: write a drive letter, a colon and a full path";
            }
            break;
        case kSiteOpenComment:
            if (call != nullptr) text = named(*call);
            if (call != nullptr) hint = path_hint(record);
            if (hint.empty() && record.error == kErrorFileNotFound)
                hint = "the second value of ZUM.CFG names it; a relative path is taken in the archive folder";
            break;
        case kSiteRunCommand:
            if (record.error == kErrorArgument) hint = "the environment holds no COMSPEC";
            if (record.error == kErrorFileNotFound) hint = "COMSPEC names no command interpreter that is there";
            break;
        case kSiteArchiveNumber:
            if (record.error == kErrorOverflow) hint = "more than 32,767 archives in one folder: split it";
            break;
        default:
            if (call != nullptr) text = named(*call);
            break;
    }
    if (!hint.empty()) text += "; " + hint;
    return text;
}

}  // namespace

std::string site_words(std::uint32_t location) {
    if (location > 0xFFFF) return "";
    for (const auto& site : kSites) {
        if (site.position == location) return site.words;
    }
    for (int row = 1; row < kCreditRows; ++row) {
        if (site_of_credit_row(row) == location) return "writing row " + std::to_string(row + 1) + " of the credits";
    }
    return "";
}

std::vector<SiteEntry> site_list() {
    std::vector<SiteEntry> list;
    for (const auto& site : kSites) list.push_back({site.position, site.words});
    for (int row = 1; row < kCreditRows; ++row)
        list.push_back({site_of_credit_row(row), site_words(site_of_credit_row(row))});
    return list;
}

std::string explain_error(const RunRecord& record) {
    std::string line = "zum: the run ended with " + shown(record.ending_text);
    const char* meaning = meaning_of(record.error);
    if (*meaning != '\0') line += " (" + std::string(meaning) + ")";
    const std::string words = site_words(record.location);
    if (!words.empty()) line += ", " + words;
    return line + details(record) + "\n";
}

}  // namespace zum::app
