#pragma once
// One hook event through the program's fixed stages.
#include <optional>

#include "base/error.h"
#include "model/event.h"
#include "model/response.h"

namespace tarnwell {

// One event through the fixed stages: root, bootstrap, state, suppression,
// root turn, log files, transcript, evidence and the event's own branch.
HandledEvent handleEvent(const HookEvent& event);

// VESKARI_LOGGING_ONLY_SMOKE is "1", "on", "yes" or "true" (trimmed, any case).
bool loggingOnlySmokeMode();

}  // namespace tarnwell
