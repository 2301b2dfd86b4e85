// The least that lets the batch run go; drives and directories come next.
#include "directory.h"

#include "runtime.h"

namespace zum {

DosName dos_name_from_str(Runtime& rt, StrValue value) {
    str_consume(rt, value);
    return DosName{0, false};
}
StrValue dir_current(Runtime& rt, StrValue drive) {
    str_consume(rt, drive);
    return str_from_bytes(rt, 3, reinterpret_cast<const std::uint8_t*>("C:\\"));
}
void dir_change_drive(Runtime& rt, StrValue drive) { str_consume(rt, drive); }
void dir_change(Runtime& rt, StrValue path) { str_consume(rt, path); }
void dir_make(Runtime& rt, StrValue path) { str_consume(rt, path); }
void dir_remove(Runtime& rt, StrValue path) { str_consume(rt, path); }

}  // namespace zum
