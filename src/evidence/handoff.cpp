/*
 * Decides whether a turn's accumulated evidence may go to a reviewer, and names each refusal in
 * the text the state records. sessionEvidenceMissingReason runs its checks in a fixed order and
 * returns only the first one that fails, so one reason is reported even when several apply.
 */
#include "evidence/handoff.h"

#include "base/text.h"
#include "base/utf8.h"
#include "evidence/turn_evidence.h"
#include "json/value.h"
#include "model/state.h"

namespace tarnwell {

std::string_view spawnContractViolationText(SpawnContractViolation violation) {
    switch (violation) {
        case SpawnContractViolation::RootTurnIDEmpty: return "current root turn ID was empty before spawn";
        case SpawnContractViolation::NoUserPrompt:
            return "current root turn had no recorded user prompt before spawn";
        case SpawnContractViolation::NoTurnEvidence: return "no accumulated turn evidence was available before spawn";
        case SpawnContractViolation::NoUserRequest:
            return "current root turn had no recorded user request before spawn";
        case SpawnContractViolation::NoAssistantVisibleOutput:
            return "current root turn had no recorded assistant visible output before spawn";
        case SpawnContractViolation::NoToolOrReasoningEvidence:
            return "current root turn had no tool or reasoning evidence and no helper-owned incompleteness reason "
                   "before spawn";
    }
    // Reached only for a value outside the named enumerators, such as one cast from an integer; it
    // yields empty text.
    return {};
}

std::optional<SpawnContractViolation> sessionEvidenceMissingReason(const State& st) {
    if (!st.TurnEvidence) return SpawnContractViolation::NoTurnEvidence;
    const SessionTurnEvidence& ev = *st.TurnEvidence;
    // Blank means empty after trimming Unicode white space, so a request made only of line breaks
    // fails here.
    if (isBlank(ev.UserRequest)) return SpawnContractViolation::NoUserRequest;
    if (isBlank(ev.AssistantVisibleOutput)) return SpawnContractViolation::NoAssistantVisibleOutput;
    // Without a transcript only the hook's own records can show what the turn
    // did; other lists (timeline, references, writes) do not stand in for them.
    if (equalFold(trimSpace(ev.TranscriptStatus), kTranscriptUnavailable) && ev.ToolRecords.empty() &&
        ev.RobotLogic.empty() && ev.EvidenceGaps.empty()) {
        // The status matches kTranscriptUnavailable regardless of case and surrounding white
        // space. A single tool record, reasoning entry or evidence gap is enough to pass.
        return SpawnContractViolation::NoToolOrReasoningEvidence;
    }
    return std::nullopt;
}

}  // namespace tarnwell
