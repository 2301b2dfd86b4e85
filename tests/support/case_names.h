// Names for the cases of a parameterised test, so that each test has a name of its
// own that `ctest -R` can pick and a reader can tell from the others.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace zum::test {

// A description as one word: its words begun in capitals and run together, all but
// letters and digits left out ("the drive's folder" gives TheDrivesFolder).
inline std::string case_name(std::string_view description) {
    std::string name;
    bool word_start = true;
    for (const char c : description) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'') continue;  // within a word
        if (!std::isalnum(byte)) {
            word_start = true;
            continue;
        }
        name += word_start ? static_cast<char>(std::toupper(byte)) : c;
        word_start = false;
    }
    return name;
}

// A value as one word: letters and digits as they are, every other character
// spelled out ("C:\ZIPS" gives CColonBackslashZIPS, the empty value Empty), and a
// leading digit marked so that the name is not taken for a case's index ("1"
// gives Digit1).
inline std::string value_name(std::string_view value) {
    if (value.empty()) return "Empty";
    std::string name = std::isdigit(static_cast<unsigned char>(value[0])) ? "Digit" : "";
    for (const char c : value) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
            continue;
        }
        switch (c) {
            case '*': name += "Star"; break;
            case '?': name += "Query"; break;
            case ':': name += "Colon"; break;
            case '\\': name += "Backslash"; break;
            case '.': name += "Dot"; break;
            case ' ': name += "Blank"; break;
            case '@': name += "At"; break;
            default: name += "Byte" + std::to_string(static_cast<unsigned char>(c)); break;
        }
    }
    return name;
}

}  // namespace zum::test
