#include "logs/session_handoff.h"

#include "model/event.h"

namespace tarnwell {

sessionLogRecord buildSessionHandoffRecord(const state& st, const json::Value& event) {
    sessionLogRecord record;
    record.EntryType = std::string(kTurnHandoffEntryType);
    record.HookEventName = stringValue(event, "hook_event_name");
    record.TurnEvidence = st.TurnEvidence;
    record.StateSnapshot = st;
    return record;
}

}  // namespace tarnwell
