#include "evidence/handoff.h"

#include "base/text.h"
#include "base/utf8.h"
#include "evidence/turn_evidence.h"
#include "json/value.h"
#include "model/state.h"

namespace tarnwell {

std::string sessionEvidenceMissingReason(const state& st) {
    if (!st.TurnEvidence) return "no accumulated turn evidence was available before spawn";
    const sessionTurnEvidence& ev = *st.TurnEvidence;
    if (isBlank(ev.UserRequest)) return "current root turn had no recorded user request before spawn";
    if (isBlank(ev.AssistantVisibleOutput)) {
        return "current root turn had no recorded assistant visible output before spawn";
    }
    // Without a transcript only the hook's own records can show what the turn
    // did; other lists (timeline, references, writes) do not stand in for them.
    if (equalFold(trimSpace(ev.TranscriptStatus), kTranscriptUnavailable) && ev.ToolRecords.empty() &&
        ev.RobotLogic.empty() && ev.EvidenceGaps.empty()) {
        return "current root turn had no tool or reasoning evidence and no helper-owned incompleteness reason "
               "before spawn";
    }
    return {};
}

}  // namespace tarnwell
