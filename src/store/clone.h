/*
 * Each helper takes a const reference and returns it by value, so the copy constructor of
 * std::optional or std::vector makes the caller's copy and leaves the source as it was; the type
 * names are used exactly as they stand here.
 */
#pragma once
// Deep copies of the records that steps of one event hand to each other.
// The records hold their parts by value (std::optional, std::vector), so a
// copy never shares anything with its source; these functions keep the
// names callers use for "take my own copy here".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/judgment.h"
#include "model/state.h"
#include "model/turn_evidence.h"

namespace tarnwell {


// An absent state stays absent; a present one is copied whole.
inline std::optional<state> cloneState(const std::optional<state>& v) { return v; }
inline std::optional<sessionTurnEvidence> cloneSessionTurnEvidence(const std::optional<sessionTurnEvidence>& v) {
    return v;
}
inline std::optional<judgment> cloneJudgment(const std::optional<judgment>& v) { return v; }
inline std::optional<auditRecord> cloneAuditRecord(const std::optional<auditRecord>& v) { return v; }
// Vectors keep their order and length, and an empty one gives an empty copy.
inline std::vector<potentialLesson> clonePotentialLessons(const std::vector<potentialLesson>& v) { return v; }
inline std::optional<lessonEvaluationScores> cloneLessonEvaluationScores(
    const std::optional<lessonEvaluationScores>& v) {
    return v;
}
inline std::optional<judgmentSemanticEvaluation> cloneJudgmentSemanticEvaluation(
    const std::optional<judgmentSemanticEvaluation>& v) {
    return v;
}
inline std::optional<reviewedEvidenceScope> cloneReviewedEvidenceScope(const std::optional<reviewedEvidenceScope>& v) {
    return v;
}
// Every helper is inline and defined here, so including this header is all a caller needs.
inline std::optional<assetEvolution> cloneAssetEvolution(const std::optional<assetEvolution>& v) { return v; }
inline std::optional<hostFollowUp> cloneHostFollowUp(const std::optional<hostFollowUp>& v) { return v; }
inline std::optional<judgmentTelemetry> cloneJudgmentTelemetry(const std::optional<judgmentTelemetry>& v) { return v; }
inline std::optional<reviewedSessionLogSlice> cloneReviewedSessionLogSlice(
    const std::optional<reviewedSessionLogSlice>& v) {
    return v;
}
// Each element is copied in turn, so the cost grows with the vector's length and with the size of
// its elements.
inline std::vector<semanticSignal> cloneSemanticSignals(const std::vector<semanticSignal>& v) { return v; }
inline std::vector<sessionToolRecord> cloneSessionToolRecords(const std::vector<sessionToolRecord>& v) { return v; }
inline std::vector<sessionSubagentActivity> cloneSessionSubagentActivity(
    const std::vector<sessionSubagentActivity>& v) {
    return v;
}
inline std::vector<lessonScoreEntry> cloneLessonScoreEntries(const std::vector<lessonScoreEntry>& v) { return v; }
// The strings are copied along with the vector, so the copy's texts outlive the source.
inline std::vector<std::string> cloneStringSlice(const std::vector<std::string>& v) { return v; }
// The bool and int64 helpers keep an unset value unset instead of turning it into false or zero.
inline std::optional<bool> cloneBoolPointer(const std::optional<bool>& v) { return v; }
inline std::optional<std::int64_t> cloneIntPointer(const std::optional<std::int64_t>& v) { return v; }

}  // namespace tarnwell
