#pragma once
// The review subagent's judgment of one root turn, the lesson scores it may
// carry, the reviewed stretch of the session log and one audit-log record.
// Only the judgment family has a JSON form (inside the session state).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/fields.h"

namespace tarnwell {

struct lessonScoreEntry {
    std::string Name;
    std::optional<std::int64_t> Score;
    std::optional<std::int64_t> ScorePercent;
    bool operator==(const lessonScoreEntry&) const = default;
};

template <class V, json::recordOf<lessonScoreEntry> R>
void fields(V& v, R& r) {
    v("name", r.Name);
    v("score", r.Score);
    v("score_percent", r.ScorePercent);
}

struct lessonEvaluationScores {
    std::string SelectedFamily;
    std::string SelectedSystem;
    std::string Verdict;
    std::optional<bool> HardFail;
    std::optional<std::int64_t> EdgeScore;
    std::optional<std::int64_t> SurvivalScore;
    std::optional<std::int64_t> EvolutionScore;
    std::string DecisiveMove;
    std::string MostSeriousWeakness;
    std::vector<std::string> Evidence;
    std::string BriefRationale;
    std::vector<lessonScoreEntry> ScoreEntries;
    bool operator==(const lessonEvaluationScores&) const = default;
};

template <class V, json::recordOf<lessonEvaluationScores> R>
void fields(V& v, R& r) {
    v("selected_family", r.SelectedFamily);
    v("selected_system", r.SelectedSystem);
    v("verdict", r.Verdict);
    v("hard_fail", r.HardFail);
    v("edge_score", r.EdgeScore);
    v("survival_score", r.SurvivalScore);
    v("evolution_score", r.EvolutionScore);
    v("decisive_move", r.DecisiveMove);
    v("most_serious_weakness", r.MostSeriousWeakness);
    v("evidence", r.Evidence);
    v("brief_rationale", r.BriefRationale);
    v("score_entries", r.ScoreEntries);
}

struct semanticSignal {
    std::string Label;
    std::string Evidence;
    bool operator==(const semanticSignal&) const = default;
};

template <class V, json::recordOf<semanticSignal> R>
void fields(V& v, R& r) {
    v("label", r.Label, json::Omit::Never);
    v("evidence", r.Evidence);
}

struct judgmentSemanticEvaluation {
    std::string LikelyUserIntent;
    std::string EvaluationResult;
    std::vector<semanticSignal> Signals;
    bool operator==(const judgmentSemanticEvaluation&) const = default;
};

template <class V, json::recordOf<judgmentSemanticEvaluation> R>
void fields(V& v, R& r) {
    v("likely_user_intent", r.LikelyUserIntent);
    v("evaluation_result", r.EvaluationResult);
    v("signals", r.Signals);
}

struct reviewedEvidenceScope {
    std::string Scope;
    std::string SessionLogPath;
    bool IncludesEventHistory = false;
    bool IncludesPriorSameSessionJudgments = false;
    std::string DirectLogReadPolicy;
    std::vector<std::string> DirectLogPathsRead;
    bool UserFacingLogReadPrompted = false;
    std::string SemanticReviewMode;
    bool ToolBasedReviewUsed = false;
    bool SelfLearningExecutionLogged = false;
    std::string SelfLearningEvidencePolicy;
    bool UnavoidablePostBoundaryEvidenceExcluded = false;
    std::string SelfLearningEvidenceSummary;
    bool operator==(const reviewedEvidenceScope&) const = default;
};

template <class V, json::recordOf<reviewedEvidenceScope> R>
void fields(V& v, R& r) {
    v("scope", r.Scope);
    v("session_log_path", r.SessionLogPath);
    v("includes_event_history", r.IncludesEventHistory);
    v("includes_prior_same_session_judgments", r.IncludesPriorSameSessionJudgments);
    v("direct_log_read_policy", r.DirectLogReadPolicy);
    v("direct_log_paths_read", r.DirectLogPathsRead);
    v("user_facing_log_read_prompted", r.UserFacingLogReadPrompted, json::Omit::Never);
    v("semantic_review_mode", r.SemanticReviewMode);
    v("tool_based_review_used", r.ToolBasedReviewUsed, json::Omit::Never);
    v("self_learning_execution_logged", r.SelfLearningExecutionLogged, json::Omit::Never);
    v("self_learning_evidence_policy", r.SelfLearningEvidencePolicy);
    v("unavoidable_post_boundary_evidence_excluded", r.UnavoidablePostBoundaryEvidenceExcluded, json::Omit::Never);
    v("self_learning_evidence_summary", r.SelfLearningEvidenceSummary);
}

struct potentialLesson {
    std::string Lesson;
    std::string RefinesExistingLesson;
    std::string TargetAsset;
    std::string Decision;
    std::optional<lessonEvaluationScores> EvaluationScores;
    bool operator==(const potentialLesson&) const = default;
};

template <class V, json::recordOf<potentialLesson> R>
void fields(V& v, R& r) {
    v("lesson", r.Lesson);
    v("refines_existing_lesson", r.RefinesExistingLesson);
    v("target_asset", r.TargetAsset);
    v("decision", r.Decision);
    v("evaluation_scores", r.EvaluationScores);
}

struct assetEvolution {
    std::string Decision;
    std::string Lesson;
    std::string LessonDecision;
    std::string CanonicalTargetAsset;
    std::vector<std::string> ActualWrites;
    std::string NoWriteReason;
    bool operator==(const assetEvolution&) const = default;
};

template <class V, json::recordOf<assetEvolution> R>
void fields(V& v, R& r) {
    v("decision", r.Decision);
    v("lesson", r.Lesson);
    v("lesson_decision", r.LessonDecision);
    v("canonical_target_asset", r.CanonicalTargetAsset);
    v("actual_writes", r.ActualWrites);
    v("no_write_reason", r.NoWriteReason);
}

struct hostFollowUp {
    std::string Status;
    std::string Coordinator;
    std::string TargetAsset;
    std::string TargetAssetType;
    std::string Route;
    std::string Summary;
    std::string CompletedAt;
    std::vector<std::string> Writes;
    std::string NoWriteReason;
    bool operator==(const hostFollowUp&) const = default;
};

template <class V, json::recordOf<hostFollowUp> R>
void fields(V& v, R& r) {
    v("status", r.Status);
    v("coordinator", r.Coordinator);
    v("target_asset", r.TargetAsset);
    v("target_asset_type", r.TargetAssetType);
    v("route", r.Route);
    v("summary", r.Summary);
    v("completed_at", r.CompletedAt);
    v("writes", r.Writes);
    v("no_write_reason", r.NoWriteReason);
}

struct judgmentTelemetry {
    std::string ValidationOutcome;
    std::vector<std::string> ValidationDiagnostics;
    std::string PromotionDisposition;
    std::string ConvergenceStatus;
    std::string FailurePatternLabel;
    std::string LikelyRootCauseClass;
    std::string GuardrailCandidateHint;
    bool operator==(const judgmentTelemetry&) const = default;
};

template <class V, json::recordOf<judgmentTelemetry> R>
void fields(V& v, R& r) {
    v("validation_outcome", r.ValidationOutcome);
    v("validation_diagnostics", r.ValidationDiagnostics);
    v("promotion_disposition", r.PromotionDisposition);
    v("convergence_status", r.ConvergenceStatus);
    v("failure_pattern_label", r.FailurePatternLabel);
    v("likely_root_cause_class", r.LikelyRootCauseClass);
    v("guardrail_candidate_hint", r.GuardrailCandidateHint);
}

struct judgment {
    std::string SessionID;
    std::string RootTurnID;
    std::string Disposition;
    std::string Summary;
    std::string PlainLanguageReason;
    std::string RawPayload;
    std::optional<judgmentSemanticEvaluation> SemanticEvaluation;
    std::optional<reviewedEvidenceScope> ReviewedEvidenceScope;
    std::vector<potentialLesson> PotentialLessons;
    std::optional<assetEvolution> AssetEvolution;
    std::optional<hostFollowUp> HostFollowUp;
    std::optional<judgmentTelemetry> Telemetry;
    std::string TS;
    bool operator==(const judgment&) const = default;
};

template <class V, json::recordOf<judgment> R>
void fields(V& v, R& r) {
    v("session_id", r.SessionID);
    v("root_turn_id", r.RootTurnID);
    v("disposition", r.Disposition, json::Omit::Never);
    v("summary", r.Summary);
    v("plain_language_reason", r.PlainLanguageReason);
    v("raw_payload", r.RawPayload);
    v("semantic_evaluation", r.SemanticEvaluation);
    v("reviewed_evidence_scope", r.ReviewedEvidenceScope);
    v("potential_lessons", r.PotentialLessons);
    v("asset_evolution", r.AssetEvolution);
    v("host_follow_up", r.HostFollowUp);
    v("telemetry", r.Telemetry);
    v("ts", r.TS);
}

struct reviewedSessionLogSlice {
    std::string Scope;
    std::string SessionLogPath;
    std::int64_t FirstSequence = 0;
    std::int64_t LastSequence = 0;
    std::string FirstTranscriptEventID;
    std::string LastTranscriptEventID;
    bool operator==(const reviewedSessionLogSlice&) const = default;
};

struct auditRecord {
    std::string TS;
    std::string EntryType;
    std::string SessionID;
    std::string SessionLogPath;
    std::string CloseoutStatus;
    std::string CloseoutReason;
    std::string ExpectedRootTurnID;
    std::string ObservedRootTurnID;
    std::optional<reviewedSessionLogSlice> ReviewedSessionLogSlice;
    std::optional<judgment> Judgment;
    bool operator==(const auditRecord&) const = default;
};

}  // namespace tarnwell
