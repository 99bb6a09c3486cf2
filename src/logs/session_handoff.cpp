/*
 * Builds the turn-handoff session-log record from the hook event's name and the state's current
 * root turn id and turn evidence.
 */
#include "logs/session_handoff.h"

#include "model/event.h"

namespace tarnwell {

SessionLogRecord buildSessionHandoffRecord(const State& st, const HookEvent& event) {
    SessionLogRecord record;
    record.EntryType = std::string(kTurnHandoffEntryType);
    record.HookEventName = event.Name;
    record.TurnEvidence = st.TurnEvidence;
    record.RootTurnID = st.CurrentRootTurnID;
    return record;
}

}  // namespace tarnwell
