// The least that lets the batch run go; the directory search comes next.
#include "search.h"

#include "runtime.h"

namespace zum {

StrValue search_first(Runtime& rt, StrValue pattern, std::uint16_t) {
    str_consume(rt, pattern);
    rt.search.active = true;
    return str_empty();
}
StrValue search_next(Runtime&) { return str_empty(); }

}  // namespace zum
