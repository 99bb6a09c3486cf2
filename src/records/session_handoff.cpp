/*
 * Builds the turn-handoff record for the session log from the current state and the hook event.
 */
#include "records/session_handoff.h"

namespace tarnwell {

sessionLogRecord buildSessionHandoffRecord(const state& st, const json::Value& event) {
    sessionLogRecord record;
    record.EntryType = std::string(kTurnHandoffEntryType);
    // The hook event name is copied only when the event carries it as a string; otherwise the
    // field keeps its default.
    if (const json::Value* name = event.find("hook_event_name"); name != nullptr && name->isString()) {
        record.HookEventName = name->string;
    }
    record.TurnEvidence = st.TurnEvidence;
    record.StateSnapshot = st;
    return record;
}

}  // namespace tarnwell
