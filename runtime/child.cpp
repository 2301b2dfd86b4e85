// The least that lets the batch run go; child programs come next.
#include "child.h"

#include "runtime.h"

namespace zum {

void run_command(Runtime& rt, StrValue command) { str_consume(rt, command); }

void check_pending_error(Runtime& rt) {
    if (rt.error.pending_error != 0) raise_error(rt, 0);
}

}  // namespace zum
