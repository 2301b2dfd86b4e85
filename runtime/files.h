// Sequential file input: files opened under small numbers and read one field at a
// time.
#pragma once

#include <cstdint>

#include "runtime/strings.h"
#include "runtime/types.h"

namespace zum {

enum class FileKind : std::uint16_t { keyboard = 1, dos_device = 2, disk = 3 };

// One open file; it lives in the string space, fields in this order.
struct FileControl {
    std::uint16_t next_off, next_seg;  // link to the next record; 0:0 for none
    std::uint16_t number;
    std::uint16_t handle;
    std::uint16_t kind;   // a FileKind: file_kind, set_file_kind
    std::uint8_t mode;    // 81h: sequential input
    std::uint8_t access;  // the code handed to DOS's open
    std::uint16_t device_info;
    std::uint16_t offset_lo, offset_hi;  // file offset of the buffer's first byte
    std::uint16_t buffer_length;
    std::uint8_t output_byte;
    std::uint8_t reserved;
    std::uint16_t read_position;
    std::uint16_t valid_bytes;
    std::uint16_t output_word;
    std::uint8_t buffer[128];
};

// The record's kind word, read and written as a FileKind.
constexpr FileKind file_kind(const FileControl& f) { return static_cast<FileKind>(f.kind); }
constexpr void set_file_kind(FileControl& f, FileKind kind) { f.kind = static_cast<std::uint16_t>(kind); }

struct FileList {
    FarPtr head;  // 0:0 when no file is open
};

void file_open_input(Runtime& rt, StrValue name, FileNumber number);
StrValue file_read_field(Runtime& rt, FileNumber number);
void file_close(Runtime& rt, FileNumber number);
void file_close_all(Runtime& rt);

}  // namespace zum
