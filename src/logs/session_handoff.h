#pragma once
// The turn handoff record a Stop appends to the session log.
#include "model/event.h"
#include "logs/session_log.h"
#include "model/state.h"

namespace tarnwell {

inline constexpr std::string_view kTurnHandoffEntryType = "turn_handoff";

// What the record shows of the turn: its root turn id and a copy of its
// evidence as they stand now, so what the same event changes afterwards
// never reaches the record. The event name is the hook event's
// hook_event_name when that is JSON text, as received.
SessionLogRecord buildSessionHandoffRecord(const State& st, const HookEvent& event);

}  // namespace tarnwell
