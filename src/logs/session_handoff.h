#pragma once
// The turn handoff record a Stop appends to the session log.
#include "model/event.h"
#include "logs/session_log.h"

namespace tarnwell {

inline constexpr std::string_view kTurnHandoffEntryType = "turn_handoff";

// Copies of the turn's evidence and of the whole state as they stand now,
// so what the same event changes afterwards never reaches the record.
// The event name is the hook event's hook_event_name when that is JSON
// text, as received.
sessionLogRecord buildSessionHandoffRecord(const state& st, const HookEvent& event);

}  // namespace tarnwell
