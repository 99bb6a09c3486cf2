/*
 * Converts a judgment to and from JSON by hand, with one writer and one decoder for each nested
 * record. The writers emit keys in the same order as the fields() lists in model/judgment.h. They
 * write a nested object or array only when its optional is set or its vector is non-empty. They
 * use the plain writeStringMember and writeBoolMember for the members the header marks
 * Omit::Never, and for hard_fail once it is set. The decoders mirror the writers member for
 * member, using readRecord for optional parts and readRecordList with a per-element decoder for
 * vectors. Only writeJudgmentJson and decodeJudgment are visible outside this file.
 */
#include "json/decode.h"
#include "model/judgment.h"

namespace tarnwell {

namespace {

using json::writeBoolMember;
using json::writeBoolMemberNonempty;
using json::writeStringListMemberNonempty;
using json::writeStringMember;
using json::writeStringMemberNonempty;

// Leaves the key out entirely when the optional is empty, but a set value of 0 is still written.
// For example, EdgeScore = 0 gives "edge_score":0, while an unset EdgeScore writes nothing.
void writeOptionalInt(json::Writer& w, std::string_view key, const std::optional<std::int64_t>& v) {
    if (!v) return;
    json::writeKey(w, key);
    json::writeInt(w, *v);
}

// Writes one scores object. It is reached only through writeLesson, nested under
// "evaluation_scores".
void writeScores(json::Writer& w, const lessonEvaluationScores& s) {
    json::beginObject(w);
    writeStringMemberNonempty(w, "selected_family", s.SelectedFamily);
    writeStringMemberNonempty(w, "selected_system", s.SelectedSystem);
    writeStringMemberNonempty(w, "verdict", s.Verdict);
    // Unlike the Nonempty helpers, this writes a set HardFail even when it is false, as
    // "hard_fail":false.
    if (s.HardFail) writeBoolMember(w, "hard_fail", *s.HardFail);
    writeOptionalInt(w, "edge_score", s.EdgeScore);
    writeOptionalInt(w, "survival_score", s.SurvivalScore);
    writeOptionalInt(w, "evolution_score", s.EvolutionScore);
    writeStringMemberNonempty(w, "decisive_move", s.DecisiveMove);
    writeStringMemberNonempty(w, "most_serious_weakness", s.MostSeriousWeakness);
    writeStringListMemberNonempty(w, "evidence", s.Evidence);
    writeStringMemberNonempty(w, "brief_rationale", s.BriefRationale);
    // An empty ScoreEntries writes no key at all instead of an empty array. The same rule holds
    // for signals and potential_lessons below.
    if (!s.ScoreEntries.empty()) {
        json::writeKey(w, "score_entries");
        json::beginArray(w);
        for (const lessonScoreEntry& e : s.ScoreEntries) {
            json::beginObject(w);
            writeStringMemberNonempty(w, "name", e.Name);
            writeOptionalInt(w, "score", e.Score);
            writeOptionalInt(w, "score_percent", e.ScorePercent);
            json::endObject(w);
        }
        json::endArray(w);
    }
    json::endObject(w);
}

// Writes likely_user_intent and evaluation_result first, then the signals array only when at least
// one signal exists.
void writeSemanticEvaluation(json::Writer& w, const judgmentSemanticEvaluation& e) {
    json::beginObject(w);
    writeStringMemberNonempty(w, "likely_user_intent", e.LikelyUserIntent);
    writeStringMemberNonempty(w, "evaluation_result", e.EvaluationResult);
    if (!e.Signals.empty()) {
        json::writeKey(w, "signals");
        json::beginArray(w);
        for (const semanticSignal& s : e.Signals) {
            json::beginObject(w);
            // "label" uses the plain writer to match Omit::Never on the header's label, so a
            // signal with an empty label still writes "label":"".
            writeStringMember(w, "label", s.Label);
            writeStringMemberNonempty(w, "evidence", s.Evidence);
            json::endObject(w);
        }
        json::endArray(w);
    }
    json::endObject(w);
}

// Writes the evidence scope. Strings and the path list go through Nonempty helpers, while four of
// the flags always use the plain bool writer.
void writeScope(json::Writer& w, const reviewedEvidenceScope& s) {
    json::beginObject(w);
    writeStringMemberNonempty(w, "scope", s.Scope);
    writeStringMemberNonempty(w, "session_log_path", s.SessionLogPath);
    // The includes_* flags use writeBoolMemberNonempty and the other four flags use
    // writeBoolMember. This matches which members carry Omit::Never in the header, and the two
    // must change together.
    writeBoolMemberNonempty(w, "includes_event_history", s.IncludesEventHistory);
    writeBoolMemberNonempty(w, "includes_prior_same_session_judgments", s.IncludesPriorSameSessionJudgments);
    writeStringMemberNonempty(w, "direct_log_read_policy", s.DirectLogReadPolicy);
    writeStringListMemberNonempty(w, "direct_log_paths_read", s.DirectLogPathsRead);
    writeBoolMember(w, "user_facing_log_read_prompted", s.UserFacingLogReadPrompted);
    writeStringMemberNonempty(w, "semantic_review_mode", s.SemanticReviewMode);
    writeBoolMember(w, "tool_based_review_used", s.ToolBasedReviewUsed);
    writeBoolMember(w, "self_learning_execution_logged", s.SelfLearningExecutionLogged);
    writeStringMemberNonempty(w, "self_learning_evidence_policy", s.SelfLearningEvidencePolicy);
    writeBoolMember(w, "unavoidable_post_boundary_evidence_excluded", s.UnavoidablePostBoundaryEvidenceExcluded);
    writeStringMemberNonempty(w, "self_learning_evidence_summary", s.SelfLearningEvidenceSummary);
    json::endObject(w);
}

void writeLesson(json::Writer& w, const potentialLesson& l) {
    json::beginObject(w);
    writeStringMemberNonempty(w, "lesson", l.Lesson);
    writeStringMemberNonempty(w, "refines_existing_lesson", l.RefinesExistingLesson);
    writeStringMemberNonempty(w, "target_asset", l.TargetAsset);
    writeStringMemberNonempty(w, "decision", l.Decision);
    // writeScores always opens and closes an object, so an engaged EvaluationScores yields an
    // "evaluation_scores" member even when none of its own members are written.
    if (l.EvaluationScores) {
        json::writeKey(w, "evaluation_scores");
        writeScores(w, *l.EvaluationScores);
    }
    json::endObject(w);
}

// Every member here uses a Nonempty helper, matching a header list with no Omit::Never entry. The
// same holds for host follow-up and telemetry below.
void writeAssetEvolution(json::Writer& w, const assetEvolution& a) {
    json::beginObject(w);
    writeStringMemberNonempty(w, "decision", a.Decision);
    writeStringMemberNonempty(w, "lesson", a.Lesson);
    writeStringMemberNonempty(w, "lesson_decision", a.LessonDecision);
    writeStringMemberNonempty(w, "canonical_target_asset", a.CanonicalTargetAsset);
    writeStringListMemberNonempty(w, "actual_writes", a.ActualWrites);
    writeStringMemberNonempty(w, "no_write_reason", a.NoWriteReason);
    json::endObject(w);
}

void writeHostFollowUp(json::Writer& w, const hostFollowUp& h) {
    json::beginObject(w);
    writeStringMemberNonempty(w, "status", h.Status);
    writeStringMemberNonempty(w, "coordinator", h.Coordinator);
    writeStringMemberNonempty(w, "target_asset", h.TargetAsset);
    writeStringMemberNonempty(w, "target_asset_type", h.TargetAssetType);
    writeStringMemberNonempty(w, "route", h.Route);
    writeStringMemberNonempty(w, "summary", h.Summary);
    writeStringMemberNonempty(w, "completed_at", h.CompletedAt);
    writeStringListMemberNonempty(w, "writes", h.Writes);
    writeStringMemberNonempty(w, "no_write_reason", h.NoWriteReason);
    json::endObject(w);
}

void writeTelemetry(json::Writer& w, const judgmentTelemetry& t) {
    json::beginObject(w);
    writeStringMemberNonempty(w, "validation_outcome", t.ValidationOutcome);
    writeStringListMemberNonempty(w, "validation_diagnostics", t.ValidationDiagnostics);
    writeStringMemberNonempty(w, "promotion_disposition", t.PromotionDisposition);
    writeStringMemberNonempty(w, "convergence_status", t.ConvergenceStatus);
    writeStringMemberNonempty(w, "failure_pattern_label", t.FailurePatternLabel);
    writeStringMemberNonempty(w, "likely_root_cause_class", t.LikelyRootCauseClass);
    writeStringMemberNonempty(w, "guardrail_candidate_hint", t.GuardrailCandidateHint);
    json::endObject(w);
}

// Reads one score_entries element; readRecordList calls it for each array item.
Status decodeScoreEntry(const json::Value& o, lessonScoreEntry& e) {
    TW_TRY(json::readString(o, "name", e.Name));
    TW_TRY(json::readOptionalInt(o, "score", e.Score));
    return json::readOptionalInt(o, "score_percent", e.ScorePercent);
}

// Mirrors writeScores key for key. hard_fail and the three scores use the optional readers,
// filling their std::optional members.
Status decodeScores(const json::Value& o, lessonEvaluationScores& s) {
    TW_TRY(json::readString(o, "selected_family", s.SelectedFamily));
    TW_TRY(json::readString(o, "selected_system", s.SelectedSystem));
    TW_TRY(json::readString(o, "verdict", s.Verdict));
    TW_TRY(json::readOptionalBool(o, "hard_fail", s.HardFail));
    TW_TRY(json::readOptionalInt(o, "edge_score", s.EdgeScore));
    TW_TRY(json::readOptionalInt(o, "survival_score", s.SurvivalScore));
    TW_TRY(json::readOptionalInt(o, "evolution_score", s.EvolutionScore));
    TW_TRY(json::readString(o, "decisive_move", s.DecisiveMove));
    TW_TRY(json::readString(o, "most_serious_weakness", s.MostSeriousWeakness));
    TW_TRY(json::readStringList(o, "evidence", s.Evidence));
    TW_TRY(json::readString(o, "brief_rationale", s.BriefRationale));
    // score_entries goes through readRecordList, which applies decodeScoreEntry to each array
    // element in turn.
    return json::readRecordList(o, "score_entries", s.ScoreEntries, decodeScoreEntry);
}

// Reads label with the same readString as evidence, even though the writer always emits label.
Status decodeSignal(const json::Value& o, semanticSignal& s) {
    TW_TRY(json::readString(o, "label", s.Label));
    return json::readString(o, "evidence", s.Evidence);
}

Status decodeSemanticEvaluation(const json::Value& o, judgmentSemanticEvaluation& e) {
    TW_TRY(json::readString(o, "likely_user_intent", e.LikelyUserIntent));
    TW_TRY(json::readString(o, "evaluation_result", e.EvaluationResult));
    // The two text members are plain strings, and signals are decoded one by one with
    // decodeSignal.
    return json::readRecordList(o, "signals", e.Signals, decodeSignal);
}

Status decodeScope(const json::Value& o, reviewedEvidenceScope& s) {
    TW_TRY(json::readString(o, "scope", s.Scope));
    TW_TRY(json::readString(o, "session_log_path", s.SessionLogPath));
    // The bool members use readBool into plain bools, so the JSON form carries no unset state for
    // them, unlike hard_fail in decodeScores.
    TW_TRY(json::readBool(o, "includes_event_history", s.IncludesEventHistory));
    TW_TRY(json::readBool(o, "includes_prior_same_session_judgments", s.IncludesPriorSameSessionJudgments));
    TW_TRY(json::readString(o, "direct_log_read_policy", s.DirectLogReadPolicy));
    TW_TRY(json::readStringList(o, "direct_log_paths_read", s.DirectLogPathsRead));
    TW_TRY(json::readBool(o, "user_facing_log_read_prompted", s.UserFacingLogReadPrompted));
    TW_TRY(json::readString(o, "semantic_review_mode", s.SemanticReviewMode));
    TW_TRY(json::readBool(o, "tool_based_review_used", s.ToolBasedReviewUsed));
    TW_TRY(json::readBool(o, "self_learning_execution_logged", s.SelfLearningExecutionLogged));
    TW_TRY(json::readString(o, "self_learning_evidence_policy", s.SelfLearningEvidencePolicy));
    TW_TRY(json::readBool(o, "unavoidable_post_boundary_evidence_excluded", s.UnavoidablePostBoundaryEvidenceExcluded));
    return json::readString(o, "self_learning_evidence_summary", s.SelfLearningEvidenceSummary);
}

Status decodeLesson(const json::Value& o, potentialLesson& l) {
    TW_TRY(json::readString(o, "lesson", l.Lesson));
    TW_TRY(json::readString(o, "refines_existing_lesson", l.RefinesExistingLesson));
    TW_TRY(json::readString(o, "target_asset", l.TargetAsset));
    TW_TRY(json::readString(o, "decision", l.Decision));
    // readRecord fills the optional EvaluationScores through decodeScores. The same call shape
    // serves each optional part of the judgment.
    return json::readRecord(o, "evaluation_scores", l.EvaluationScores, decodeScores);
}

// The remaining decoders follow the same pattern: readString for each text member and
// readStringList for the write lists, with no optional members inside.
Status decodeAssetEvolution(const json::Value& o, assetEvolution& a) {
    TW_TRY(json::readString(o, "decision", a.Decision));
    TW_TRY(json::readString(o, "lesson", a.Lesson));
    TW_TRY(json::readString(o, "lesson_decision", a.LessonDecision));
    TW_TRY(json::readString(o, "canonical_target_asset", a.CanonicalTargetAsset));
    TW_TRY(json::readStringList(o, "actual_writes", a.ActualWrites));
    return json::readString(o, "no_write_reason", a.NoWriteReason);
}

Status decodeHostFollowUp(const json::Value& o, hostFollowUp& h) {
    TW_TRY(json::readString(o, "status", h.Status));
    TW_TRY(json::readString(o, "coordinator", h.Coordinator));
    TW_TRY(json::readString(o, "target_asset", h.TargetAsset));
    TW_TRY(json::readString(o, "target_asset_type", h.TargetAssetType));
    TW_TRY(json::readString(o, "route", h.Route));
    TW_TRY(json::readString(o, "summary", h.Summary));
    TW_TRY(json::readString(o, "completed_at", h.CompletedAt));
    TW_TRY(json::readStringList(o, "writes", h.Writes));
    return json::readString(o, "no_write_reason", h.NoWriteReason);
}

Status decodeTelemetry(const json::Value& o, judgmentTelemetry& t) {
    TW_TRY(json::readString(o, "validation_outcome", t.ValidationOutcome));
    TW_TRY(json::readStringList(o, "validation_diagnostics", t.ValidationDiagnostics));
    TW_TRY(json::readString(o, "promotion_disposition", t.PromotionDisposition));
    TW_TRY(json::readString(o, "convergence_status", t.ConvergenceStatus));
    TW_TRY(json::readString(o, "failure_pattern_label", t.FailurePatternLabel));
    TW_TRY(json::readString(o, "likely_root_cause_class", t.LikelyRootCauseClass));
    return json::readString(o, "guardrail_candidate_hint", t.GuardrailCandidateHint);
}

}  // namespace

// Writes the judgment as one JSON object in the header's key order. Disposition is the only
// top-level member written even when empty.
void writeJudgmentJson(json::Writer& w, const judgment& j) {
    json::beginObject(w);
    writeStringMemberNonempty(w, "session_id", j.SessionID);
    writeStringMemberNonempty(w, "root_turn_id", j.RootTurnID);
    writeStringMember(w, "disposition", j.Disposition);
    writeStringMemberNonempty(w, "summary", j.Summary);
    writeStringMemberNonempty(w, "plain_language_reason", j.PlainLanguageReason);
    writeStringMemberNonempty(w, "raw_payload", j.RawPayload);
    // Each optional part gets its key only when engaged, followed by the object its own writer
    // produces.
    if (j.SemanticEvaluation) {
        json::writeKey(w, "semantic_evaluation");
        writeSemanticEvaluation(w, *j.SemanticEvaluation);
    }
    if (j.ReviewedEvidenceScope) {
        json::writeKey(w, "reviewed_evidence_scope");
        writeScope(w, *j.ReviewedEvidenceScope);
    }
    // Each lesson becomes its own object via writeLesson, and the array is skipped when there are
    // no lessons.
    if (!j.PotentialLessons.empty()) {
        json::writeKey(w, "potential_lessons");
        json::beginArray(w);
        for (const potentialLesson& l : j.PotentialLessons) writeLesson(w, l);
        json::endArray(w);
    }
    if (j.AssetEvolution) {
        json::writeKey(w, "asset_evolution");
        writeAssetEvolution(w, *j.AssetEvolution);
    }
    if (j.HostFollowUp) {
        json::writeKey(w, "host_follow_up");
        writeHostFollowUp(w, *j.HostFollowUp);
    }
    if (j.Telemetry) {
        json::writeKey(w, "telemetry");
        writeTelemetry(w, *j.Telemetry);
    }
    writeStringMemberNonempty(w, "ts", j.TS);
    json::endObject(w);
}

// Fills j member by member in write order. Every read before the last is wrapped in TW_TRY, and
// the status of the final "ts" read is returned as the result.
Status decodeJudgment(const json::Value& o, judgment& j) {
    TW_TRY(json::readString(o, "session_id", j.SessionID));
    TW_TRY(json::readString(o, "root_turn_id", j.RootTurnID));
    TW_TRY(json::readString(o, "disposition", j.Disposition));
    TW_TRY(json::readString(o, "summary", j.Summary));
    TW_TRY(json::readString(o, "plain_language_reason", j.PlainLanguageReason));
    TW_TRY(json::readString(o, "raw_payload", j.RawPayload));
    TW_TRY(json::readRecord(o, "semantic_evaluation", j.SemanticEvaluation, decodeSemanticEvaluation));
    TW_TRY(json::readRecord(o, "reviewed_evidence_scope", j.ReviewedEvidenceScope, decodeScope));
    TW_TRY(json::readRecordList(o, "potential_lessons", j.PotentialLessons, decodeLesson));
    TW_TRY(json::readRecord(o, "asset_evolution", j.AssetEvolution, decodeAssetEvolution));
    TW_TRY(json::readRecord(o, "host_follow_up", j.HostFollowUp, decodeHostFollowUp));
    TW_TRY(json::readRecord(o, "telemetry", j.Telemetry, decodeTelemetry));
    return json::readString(o, "ts", j.TS);
}

}  // namespace tarnwell
