#pragma once
// One hook event through the program's fixed stages.
#include <optional>

#include "runtime/event.h"
#include "runtime/response.h"
#include "store/error.h"

namespace tarnwell {

handledEvent handleEvent(const hookEvent& event);

// VESKARI_LOGGING_ONLY_SMOKE is "1", "on", "yes" or "true" (trimmed, any case).
bool loggingOnlySmokeMode();

}  // namespace tarnwell
