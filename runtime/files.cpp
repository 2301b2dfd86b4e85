// Sequential file input: files opened under small numbers, kept in a list of
// FileControl records in the string space, and read one field at a time.
#include "runtime/files.h"

#include <cstddef>
#include <new>

#include "runtime/byte_copies.h"
#include "runtime/runtime.h"

namespace zum {

namespace {

constexpr std::uint8_t kSequentialInput = 0x81;
constexpr std::uint16_t kBufferLength = 128;
constexpr std::uint16_t kStagingSize = 256;
// Bits of the device-information word that INT 21h function 44h gets and sets: the handle is a
// character device, its input is not at the end, and it works in raw mode.
constexpr std::uint16_t kIsDevice = 0x80;
constexpr std::uint16_t kNotAtEnd = 0x40;
constexpr std::uint16_t kRawMode = 0x20;

constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kReturn = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;

// The run time's own devices, known by the first five characters of a name: what
// opening one for input gives (0: the keyboard).
struct OwnDevice {
    // Exactly five characters with no zero byte after them, so own_device compares by count.
    std::uint8_t name[5];
    std::uint8_t refusal;
};
constexpr OwnDevice kOwnDevices[] = {
    {{'K', 'Y', 'B', 'D', ':'}, 0},
    {{'N', 'U', 'L', 'L', ':'}, kErrorModeConflict},
    {{'S', 'C', 'R', 'N', ':'}, kErrorModeConflict},
    {{'C', 'O', 'N', 'S', ':'}, kErrorModeConflict},
    {{'L', 'P', 'T', '1', ':'}, kErrorModeConflict},
    {{'L', 'P', 'T', '2', ':'}, kErrorModeConflict},
    {{'L', 'P', 'T', '3', ':'}, kErrorModeConflict},
    {{'C', 'O', 'M', '1', ':'}, kErrorNoSerialPort},
    {{'C', 'O', 'M', '2', ':'}, kErrorNoSerialPort},
    {{'C', 'O', 'M', '3', ':'}, kErrorNoSerialPort},
    {{'C', 'O', 'M', '4', ':'}, kErrorNoSerialPort},
};

constexpr bool is_none(FarPtr p) { return p.seg == 0 && p.off == 0; }

// The record is used in place in the machine's memory, so a change through this reference is a
// change to the open file itself.
FileControl& control(Runtime& rt, FarPtr at) { return *reinterpret_cast<FileControl*>(rt.pc->memory(at)); }

FarPtr next_of(const FileControl& f) { return FarPtr{f.next_seg, f.next_off}; }

void set_next(FileControl& f, FarPtr next) {
    f.next_seg = next.seg;
    f.next_off = next.off;
}

// The list ends at the far address {0, 0}, which is also the answer when the number is not open.
// file_open_input refuses a number already in the list, so there is at most one match.
FarPtr find_open(Runtime& rt, FileNumber number) {
    for (FarPtr at = rt.files.head; !is_none(at); at = next_of(control(rt, at))) {
        if (control(rt, at).number == number) return at;
    }
    return FarPtr{0, 0};
}

// The head has no predecessor and is replaced directly; for another record the walk looks for the
// one whose next link points to it. The record's own link is read here, so this has to come before
// the record is released. A record not in the list changes nothing.
void unlink(Runtime& rt, FarPtr record) {
    if (rt.files.head.seg == record.seg && rt.files.head.off == record.off) {
        rt.files.head = next_of(control(rt, record));
        return;
    }
    for (FarPtr at = rt.files.head; !is_none(at); at = next_of(control(rt, at))) {
        const FarPtr next = next_of(control(rt, at));
        if (next.seg == record.seg && next.off == record.off) {
            set_next(control(rt, at), next_of(control(rt, record)));
            return;
        }
    }
}

// Index into kOwnDevices of the name in the scratch buffer, or -1.
int own_device(const Runtime& rt, std::uint16_t length) {
    // The names match in upper case because dos_name_from_str has upper-cased the scratch buffer.
    // Only the first five characters are compared, so "LPT1:X" is taken as "LPT1:" too, while a
    // shorter name always goes to DOS.
    if (length < 5) return -1;
    for (int d = 0; d < static_cast<int>(sizeof kOwnDevices / sizeof kOwnDevices[0]); ++d) {
        int same = 0;
        while (same < 5 && rt.scratch.bytes[same] == kOwnDevices[d].name[same]) ++same;
        if (same == 5) return d;
    }
    return -1;
}

std::uint16_t device_information(Runtime& rt, std::uint16_t handle) {
    Regs r{};
    r.ax = 0x4400;
    r.bx = handle;
    rt.pc->int86(0x21, r);
    return r.dx;
}

// Function 4200h counts the 32-bit offset from the start of the file, not from the current
// pointer.
ErrorCode move_pointer(Runtime& rt, std::uint16_t handle, std::uint16_t offset_hi, std::uint16_t offset_lo) {
    Regs r{};
    r.ax = 0x4200;
    r.bx = handle;
    r.cx = offset_hi;
    r.dx = offset_lo;
    return dos_call(rt, r);
}

// Reads up to count bytes into the record's buffer; the count read in count.
ErrorCode read_into_buffer(Runtime& rt, FarPtr at, std::uint16_t& count) {
    // DOS writes straight into the record, so it is given the far address of the buffer field
    // inside it.
    const FarPtr buffer{at.seg, static_cast<std::uint16_t>(at.off + offsetof(FileControl, buffer))};
    Regs r{};
    r.ax = 0x3F00;
    r.bx = control(rt, at).handle;
    r.cx = count;
    r.ds = buffer.seg;
    r.dx = buffer.off;
    const ErrorCode error = dos_call(rt, r);
    // DOS may deliver fewer bytes than asked for, and 0 at the end of the file; a failure also
    // counts as 0, so the caller never takes stale bytes as valid.
    count = error == 0 ? r.ax : 0;
    return error;
}

// The buffer takes the bytes from where the reader has got to: DOS's pointer is
// moved there first, so the buffer never depends on where DOS thinks it is.
ErrorCode refill(Runtime& rt, FarPtr at) {
    FileControl& f = control(rt, at);
    // The offset is where the buffer's first byte lies in the file, and adding the bytes already
    // used gives the next one wanted. With offset 65408 and all 128 bytes read, the sum is 65536,
    // stored as high word 1 and low word 0.
    const std::uint32_t offset = ((std::uint32_t{f.offset_hi} << 16) | f.offset_lo) + f.read_position;
    f.offset_lo = static_cast<std::uint16_t>(offset);
    f.offset_hi = static_cast<std::uint16_t>(offset >> 16);
    // Both go to zero before DOS is called, so the buffer counts as empty if the move or the read
    // fails.
    f.read_position = 0;
    f.valid_bytes = 0;
    ErrorCode error = move_pointer(rt, f.handle, f.offset_hi, f.offset_lo);
    if (error != 0) return error;
    std::uint16_t count = f.buffer_length;
    error = read_into_buffer(rt, at, count);
    control(rt, at).valid_bytes = count;
    return error;
}

ErrorCode open_through_dos(Runtime& rt, FarPtr at) {
    const FarPtr name = rt.pc->far_address(rt.scratch.bytes);
    Regs r{};
    r.ax = 0x3D00;  // read only, compatibility sharing
    r.ds = name.seg;
    r.dx = name.off;
    ErrorCode error = dos_call(rt, r);
    if (error != 0) return error;

    FileControl& f = control(rt, at);
    f.handle = r.ax;
    set_file_kind(f, FileKind::disk);
    // Only DOS can tell whether a name it opened is a device, so the kind starts as disk and is
    // corrected from the answer.
    f.device_info = device_information(rt, f.handle);
    if ((f.device_info & kIsDevice) != 0) set_file_kind(f, FileKind::dos_device);
    // A disk file gets its first buffer at once, so a read error already shows when the file is
    // opened.
    if (file_kind(f) == FileKind::disk) return refill(rt, at);

    error = move_pointer(rt, f.handle, 0, 0);
    if (error != 0) return error;
    // A device is read in raw mode, one byte at a time, nothing ahead.
    Regs raw{};
    raw.ax = 0x4401;
    raw.bx = f.handle;
    // Setting the information requires DH to be zero, so the cast keeps only the low byte, with
    // the raw bit added.
    raw.dx = static_cast<std::uint8_t>(f.device_info | kRawMode);
    rt.pc->int86(0x21, raw);
    return 0;
}

// The reader's view of a file: the byte at the read position and whether there
// is one (none: the end of the file).
struct Reader {
    FarPtr at;
    bool disk;
    bool have;
    std::uint8_t byte;
    // Bytes waiting in staging; the complete text so far is field followed by these.
    std::uint16_t staged;
    StrValue field;
    std::uint8_t staging[kStagingSize];
};

// raise_error does not return, so the partly built field has to be consumed first.
[[noreturn]] void fail_read(Runtime& rt, Reader& reader, ErrorCode error) {
    str_consume(rt, reader.field);
    raise_error(rt, error);
}

// On a disk file this only looks: the byte stays until step, and fetching twice gives the same
// one. From a device or the keyboard the byte is taken for good, so each call there asks for a
// further byte.
void fetch(Runtime& rt, Reader& reader) {
    FileControl& f = control(rt, reader.at);
    std::uint16_t left = 1;
    if (file_kind(f) == FileKind::disk) {
        // Equal counts mean that the buffer is used up. If the refill brings nothing, both are 0,
        // left becomes 0 and the reader is at the end of the file.
        if (f.valid_bytes == f.read_position) {
            const ErrorCode error = refill(rt, reader.at);
            if (error != 0) fail_read(rt, reader, error);
        }
        left = static_cast<std::uint16_t>(f.valid_bytes - f.read_position);
        if (left != 0) reader.byte = f.buffer[f.read_position];
    } else if (file_kind(f) == FileKind::dos_device) {
        left = 0;
        // DOS is asked before each read whether the device's input has ended; if so, no read is
        // made.
        if ((device_information(rt, f.handle) & kNotAtEnd) != 0) {
            left = 1;
            const ErrorCode error = read_into_buffer(rt, reader.at, left);
            if (error != 0) fail_read(rt, reader, error);
            reader.byte = control(rt, reader.at).buffer[0];
        }
    } else {
        // Function 07h waits for a key and does not echo it. left stays 1, so the keyboard never
        // reports an end.
        Regs r{};
        r.ax = 0x0700;
        rt.pc->int86(0x21, r);
        reader.byte = r.al();
    }
    reader.have = left != 0;
}

// Uses up the byte at the read position. A device has handed it over already.
void step(Runtime& rt, Reader& reader) {
    if (reader.disk) ++control(rt, reader.at).read_position;
}

void flush_staging(Runtime& rt, Reader& reader) {
    // The sum is made in 32 bits so that it cannot wrap, and it is checked before the new string
    // value is made.
    if (std::uint32_t{reader.field.length} + reader.staged > StringSpace::max_length) {
        fail_read(rt, reader, kErrorTooLong);
    }
    StrValue part = str_from_bytes(rt, reader.staged, reader.staging);
    reader.field = str_concat(rt, reader.field, part);
    reader.staged = 0;
}

void store(Runtime& rt, Reader& reader, std::uint8_t byte) {
    // Staging is emptied only when one more byte needs room. A field of 300 bytes is joined once
    // at byte 257, and the remaining 44 wait for the flush at the end of file_read_field.
    if (reader.staged == kStagingSize) flush_staging(rt, reader);
    reader.staging[reader.staged++] = byte;
}

// After a carriage return, a line feed that follows at once goes with it.
void skip_line_feed(Runtime& rt, Reader& reader) {
    fetch(rt, reader);
    if (reader.have && reader.byte == kLineFeed) step(rt, reader);
}

// The field ends at a comma, a carriage return, the end-of-file character or the end of the file.
// Line feeds and tabs are dropped, but blanks after the first character are kept: "A B ,C" gives
// "A B " with its last blank.
void read_plain(Runtime& rt, Reader& reader) {
    while (reader.have && reader.byte != kEndOfFile) {
        const std::uint8_t byte = reader.byte;
        step(rt, reader);
        // The comma is used up and nothing is fetched after it, so a device is not made to wait
        // for a byte of the next field.
        if (byte == ',') return;
        if (byte == kReturn) {
            skip_line_feed(rt, reader);
            return;
        }
        if (byte != kLineFeed && byte != kTab) store(rt, reader, byte);
        fetch(rt, reader);
    }
}

// Between the quotes every byte is stored as it is, including commas, carriage returns and the
// end-of-file character; there is no way to write a quote inside.
void read_quoted(Runtime& rt, Reader& reader) {
    step(rt, reader);
    fetch(rt, reader);
    while (reader.have && reader.byte != '"') {
        store(rt, reader, reader.byte);
        step(rt, reader);
        fetch(rt, reader);
    }
    // On a device nothing behind the closing quote is looked at.
    if (!reader.have || !reader.disk) return;
    step(rt, reader);
    fetch(rt, reader);
    // Blanks, tabs and line feeds after the closing quote are passed over, then one comma or line
    // end is used up with the field. Any other byte stays and begins the next field: "A" B gives A
    // now and B on the next read.
    while (reader.have && (reader.byte == ' ' || reader.byte == kTab || reader.byte == kLineFeed)) {
        step(rt, reader);
        fetch(rt, reader);
    }
    if (!reader.have) return;
    if (reader.byte == ',') {
        step(rt, reader);
    } else if (reader.byte == kReturn) {
        step(rt, reader);
        skip_line_feed(rt, reader);
    }
}

ErrorCode close_record(Runtime& rt, FarPtr at) {
    // The record leaves the list before DOS is called and is released even if the close fails, so
    // a failed close cannot leave the number in use.
    unlink(rt, at);
    const FileControl& f = control(rt, at);
    ErrorCode error = 0;
    if (file_kind(f) != FileKind::keyboard) {
        Regs r{};
        r.ax = 0x3E00;
        r.bx = f.handle;
        error = dos_call(rt, r);
    }
    str_release_record(rt, at);
    return error;
}

}  // namespace

void file_open_input(Runtime& rt, StrValue name, FileNumber number) {
    // The name now lies in the scratch buffer, where own_device and open_through_dos read it, so
    // nothing may overwrite it before then.
    const DosName dos_name = dos_name_from_str(rt, name);
    if (dos_name.length == 0 || dos_name.wildcard) raise_error(rt, kErrorUnusableName);
    if (!is_none(find_open(rt, number))) raise_error(rt, kErrorNumberInUse);

    const FarPtr at = str_alloc_record(rt, sizeof(FileControl));
    // The record must be initialised before the open, because the first refill already adds up its
    // offset and read position.
    FileControl& f = *new (rt.pc->memory(at)) FileControl{};
    set_next(f, rt.files.head);
    rt.files.head = at;
    f.number = number;
    f.mode = kSequentialInput;
    f.access = 0;
    f.buffer_length = kBufferLength;

    ErrorCode error = 0;
    const int device = own_device(rt, dos_name.length);
    if (device < 0) {
        error = open_through_dos(rt, at);
    } else if (kOwnDevices[device].refusal != 0) {
        error = kOwnDevices[device].refusal;
    } else {
        set_file_kind(f, FileKind::keyboard);
    }
    // raise_error does not return, so the record is taken out of the list and released first; the
    // number is then free again.
    if (error != 0) {
        unlink(rt, at);
        str_release_record(rt, at);
        raise_error(rt, error);
    }
}

StrValue file_read_field(Runtime& rt, FileNumber number) {
    const FarPtr at = find_open(rt, number);
    if (is_none(at)) raise_error(rt, kErrorNotOpen);
    if (control(rt, at).mode != kSequentialInput) raise_error(rt, kErrorModeConflict);

    Reader reader;
    reader.at = at;
    reader.disk = file_kind(control(rt, at)) == FileKind::disk;
    reader.staged = 0;
    reader.field = str_empty();
    reader.field.temporary = true;

    fetch(rt, reader);
    while (reader.have && reader.byte == ' ') {
        step(rt, reader);
        fetch(rt, reader);
    }
    // The end-of-file character stays where it is, so every later read stops on it.
    if (!reader.have || reader.byte == kEndOfFile) raise_error(rt, kErrorEndOfFile);
    // A quote counts only as the first byte that is not a blank; further on in a plain field it is
    // stored like other text.
    if (reader.byte == '"') {
        read_quoted(rt, reader);
    } else {
        read_plain(rt, reader);
    }
    // Joins what is still staged. For an empty field, such as a lone comma, nothing is staged and
    // the result has length 0.
    flush_staging(rt, reader);
    return reader.field;
}

void file_close(Runtime& rt, FileNumber number) {
    const FarPtr at = find_open(rt, number);
    // Closing a number that is not open does nothing and raises no error.
    if (is_none(at)) return;
    const ErrorCode error = close_record(rt, at);
    if (error != 0) raise_error(rt, error);
}

void file_close_all(Runtime& rt) {
    while (!is_none(rt.files.head)) {
        // close_record unlinks the head whatever DOS answers, so each pass shortens the list and
        // the loop must end. A failure is not raised here.
        if (close_record(rt, rt.files.head) != 0) return;
    }
}

}  // namespace zum
