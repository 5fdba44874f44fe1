#pragma once
// Included by the targets whose readers log what they refuse: below the
// error level nothing reaches the console, which would cost most of a run.

#include "platform/logging/logger.h"

namespace fuzz {
inline const bool console_quiet = (logging::set_console_level(-3), true);
}  // namespace fuzz
