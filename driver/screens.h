// The progress screen of each archive and the closing credits.
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

namespace zum {

void show_progress(Runtime& rt, StrValue archive_name, std::int16_t archive_number);
void show_credits(Runtime& rt);

}  // namespace zum
