// The least that lets the batch run go; the file input comes next.
#include "files.h"

#include "runtime.h"

namespace zum {

void file_open_input(Runtime& rt, StrValue name, FileNumber) { str_consume(rt, name); }
StrValue file_read_field(Runtime&, FileNumber) { return str_empty(); }
void file_close(Runtime&, FileNumber) {}
void file_close_all(Runtime&) {}

}  // namespace zum
