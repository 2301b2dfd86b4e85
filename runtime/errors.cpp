// Run-time errors: the report line "Error n at pgm-ctr:location" written at the
// run time's cursor, the end that follows it, and the pending error.
#include "runtime/errors.h"

#include "runtime/byte_copies.h"
#include "runtime/runtime.h"

namespace zum {

namespace {

// Bytes of the report, on the screen and in the run's last words.
void write_bytes(Runtime& rt, const std::uint8_t* bytes, std::uint16_t count) {
    screen_write(rt, bytes, count);
    error_note_ending(rt, bytes, count);
}

// The number text: a blank and the decimal digits.
void write_number(Runtime& rt, std::uint32_t value) {
    std::uint8_t text[11];
    write_bytes(rt, text, screen_number_text(value, false, text));
}

// A text of the report, up to its zero byte.
void write_text(Runtime& rt, const char* text) {
    std::uint16_t n = 0;
    while (text[n] != 0) ++n;
    write_bytes(rt, reinterpret_cast<const std::uint8_t*>(text), n);
}

// The line after the logical cursor, in light grey: "Error", the number and, where
// there is one, " at pgm-ctr:" and the location.
void write_report(Runtime& rt, ErrorCode error) {
    rt.screen.attribute = 0x07;
    screen_end_line(rt);
    write_text(rt, "Error");
    write_number(rt, error);
    const std::uint32_t location = (std::uint32_t{rt.error.location_module} << 16) | rt.error.location_position;
    if (location != 0) {
        write_text(rt, " at pgm-ctr:");
        write_number(rt, location);
    }
}

}  // namespace

void error_note_ending(Runtime& rt, const std::uint8_t* bytes, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count && rt.error.ending_length < kEndingTextSize; ++i) {
        rt.error.ending_text[rt.error.ending_length++] = bytes[i];
    }
}

void raise_error(Runtime& rt, ErrorCode error) {
    if (rt.error.handling) {
        // An error while the report is made: end without a second report.
        vectors_give_back(rt);
        program_exit(rt);
    }
    rt.error.handling = true;
    rt.pc->fpu_init(kFpuControlRun);
    if (rt.error.pending_error != 0) {
        error = rt.error.pending_error;
        rt.error.pending_error = 0;
    }
    rt.error.reported = error;
    if (error < kErrorFirstInternal) {
        rt.error.location_module = 0;
        rt.error.location_position = rt.error.call_site;
    }
    display_finish(rt);
    rt.error.ending_length = 0;
    write_report(rt, error);
    program_end(rt);
}

void check_pending_error(Runtime& rt) {
    if (rt.error.pending_error != 0) raise_error(rt, 0);
}

std::int16_t add_checked(Runtime& rt, std::int16_t a, std::int16_t b) {
    const std::int32_t sum = std::int32_t{a} + b;
    if (sum > 32767 || sum < -32768) {
        // The processor's overflow check: INT 04h, answered by the run time's handler.
        Regs r{};
        rt.pc->int86(0x04, r);
    }
    return static_cast<std::int16_t>(sum);
}

}  // namespace zum
