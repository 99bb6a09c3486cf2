#include "logs/session_handoff.h"

#include "model/event.h"

namespace tarnwell {

sessionLogRecord buildSessionHandoffRecord(const state& st, const HookEvent& event) {
    sessionLogRecord record;
    record.EntryType = std::string(kTurnHandoffEntryType);
    record.HookEventName = event.Name;
    record.TurnEvidence = st.TurnEvidence;
    record.RootTurnID = st.CurrentRootTurnID;
    return record;
}

}  // namespace tarnwell
