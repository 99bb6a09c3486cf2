/*
 * Defines the records a review yields, each paired with templates that list its members for a
 * visitor V: fields() gives JSON keys, and markdownFields() gives markdown labels plus how each
 * value is formed or read. The visitor is handed the members in list order, and Access flags mark
 * labels used only when reading or only when writing. LessonScoreEntry has only a JSON list, while
 * ReviewedSessionLogSlice and AuditRecord have only markdown ones. Judgment nests the other
 * judgment parts as optional members or vectors, and AuditRecord inlines an optional Judgment
 * instead of giving it a section.
 */
#pragma once
// The review subagent's judgment of one root turn, the lesson scores it may
// carry, the reviewed stretch of the session log and one audit-log record.
// Only the judgment family has a JSON form (inside the session state); every
// part of an audit record has a markdown form (markdown/fields.h), which the
// review subagent's answer shares.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/fields.h"
#include "markdown/fields.h"

namespace tarnwell {

// How the markdown reader takes a value that a reviewer may have written
// bare, in backticks or as a markdown link (logs/judgment_values.h).
enum class ReadAs {
    AsWritten,
    Path,             // a link gives its target
    SessionID,        // a session-log file name gives its session
    Asset,            // a link collapses to its target only when unlabelled
    LessonReference,  // "none", "n/a" and the like give empty text
};

// One named score within a lesson's evaluation. Score and ScorePercent are each optional, so an
// entry may carry either, both or neither, and an unset value stays distinct from zero.
struct LessonScoreEntry {
    std::string Name;
    std::optional<std::int64_t> Score;
    std::optional<std::int64_t> ScorePercent;
    bool operator==(const LessonScoreEntry&) const = default;
};

// The JSON keys in this and the other judgment-family lists are the ones judgment_json.cpp writes
// and decodes by hand, in the same order. A member added to or renamed in a list must be changed
// there as well.
template <class V, json::recordOf<LessonScoreEntry> R>
void fields(V& v, R& r) {
    v("name", r.Name);
    v("score", r.Score);
    v("score_percent", r.ScorePercent);
}

struct LessonEvaluationScores {
    std::string SelectedFamily;
    std::string SelectedSystem;
    std::string Verdict;
    // Optional so that a reviewer who says nothing about a hard fail is told apart from one who
    // says false. The JSON writer emits it whenever it is set, false included.
    std::optional<bool> HardFail;
    // Each of the three scores is stored as a plain integer, and the markdown list tags each of
    // them Form::Percent.
    std::optional<std::int64_t> EdgeScore;
    std::optional<std::int64_t> SurvivalScore;
    std::optional<std::int64_t> EvolutionScore;
    std::string DecisiveMove;
    std::string MostSeriousWeakness;
    std::vector<std::string> Evidence;
    std::string BriefRationale;
    std::vector<LessonScoreEntry> ScoreEntries;
    bool operator==(const LessonEvaluationScores&) const = default;
};

template <class V, json::recordOf<LessonEvaluationScores> R>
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

// Under a potential lesson; each score entry is one item in its text form
// (logs/lesson_scores.h).
template <class V, markdown::recordOf<LessonEvaluationScores> R>
void markdownFields(V& v, R& r) {
    // Labels follow display order, which puts Brief Rationale before Evidence and so differs from
    // the JSON key order. Keep the two lists apart when reordering either one.
    v("Selected Family", r.SelectedFamily);
    v("Selected System", r.SelectedSystem);
    v("Verdict", r.Verdict);
    v("Hard Fail", r.HardFail);
    v("Edge Score", r.EdgeScore, markdown::Form::Percent);
    v("Survival Score", r.SurvivalScore, markdown::Form::Percent);
    v("Evolution Score", r.EvolutionScore, markdown::Form::Percent);
    // Free-text answers are Fenced, while short values such as Verdict stay plain bullets.
    v("Decisive Move", r.DecisiveMove, markdown::Form::Fenced);
    v("Most Serious Weakness", r.MostSeriousWeakness, markdown::Form::Fenced);
    v("Brief Rationale", r.BriefRationale, markdown::Form::Fenced);
    v("Evidence", r.Evidence);
    v("Score Entries", r.ScoreEntries);
}

struct SemanticSignal {
    std::string Label;
    std::string Evidence;
    bool operator==(const SemanticSignal&) const = default;
};

template <class V, json::recordOf<SemanticSignal> R>
void fields(V& v, R& r) {
    // Omit::Never keeps "label" in the JSON even when it is empty, matching the unconditional
    // writeStringMember in judgment_json.cpp. Evidence is left out when empty.
    v("label", r.Label, json::Omit::Never);
    v("evidence", r.Evidence);
}

template <class V, markdown::recordOf<SemanticSignal> R>
void markdownFields(V& v, R& r) {
    v("Signal", r.Label);
    v("Evidence", r.Evidence, markdown::Form::Fenced);
}

struct JudgmentSemanticEvaluation {
    std::string LikelyUserIntent;
    std::string EvaluationResult;
    std::vector<SemanticSignal> Signals;
    bool operator==(const JudgmentSemanticEvaluation&) const = default;
};

template <class V, json::recordOf<JudgmentSemanticEvaluation> R>
void fields(V& v, R& r) {
    v("likely_user_intent", r.LikelyUserIntent);
    v("evaluation_result", r.EvaluationResult);
    v("signals", r.Signals);
}

template <class V, markdown::recordOf<JudgmentSemanticEvaluation> R>
void markdownFields(V& v, R& r) {
    v("Likely User Intent", r.LikelyUserIntent, markdown::Form::Fenced);
    v("Evaluation Result", r.EvaluationResult);
    // Signals go through items(), so each SemanticSignal becomes one entry with its own Signal and
    // Evidence fields rather than a single value.
    v.items("Signals", r.Signals);
}

// Describes which evidence the reviewer looked at. All six bools start false. Four of them carry
// Omit::Never in JSON, so a false is still written. The two includes_* flags lack it and go
// through writeBoolMemberNonempty in judgment_json.cpp.
struct ReviewedEvidenceScope {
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
    bool operator==(const ReviewedEvidenceScope&) const = default;
};

template <class V, json::recordOf<ReviewedEvidenceScope> R>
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

template <class V, markdown::recordOf<ReviewedEvidenceScope> R>
void markdownFields(V& v, R& r) {
    v("Scope", r.Scope);
    // ReadAs::Path lets a reviewer give the session log as a markdown link while only its target
    // is stored. The same applies to each entry of Direct Log Paths Read.
    v("Session Log", r.SessionLogPath, ReadAs::Path);
    v("Includes Event History", r.IncludesEventHistory);
    v("Includes Prior Same Session Judgments", r.IncludesPriorSameSessionJudgments);
    v("Direct Log Read Policy", r.DirectLogReadPolicy);
    v("Direct Log Paths Read", r.DirectLogPathsRead, ReadAs::Path);
    v("User Facing Log Read Prompted", r.UserFacingLogReadPrompted);
    v("Semantic Review Mode", r.SemanticReviewMode);
    v("Tool Based Review Used", r.ToolBasedReviewUsed);
    v("Self-Learning Execution Logged", r.SelfLearningExecutionLogged);
    v("Self-Learning Evidence Policy", r.SelfLearningEvidencePolicy);
    v("Unavoidable Post-Boundary Evidence Excluded", r.UnavoidablePostBoundaryEvidenceExcluded);
    v("Self-Learning Evidence Summary", r.SelfLearningEvidenceSummary, markdown::Form::Fenced);
}

// A proposed lesson with an optional scores subsection. Its three text members and Decision are
// plain strings, so an empty string is the only way to say a member is absent.
struct PotentialLesson {
    std::string Lesson;
    std::string RefinesExistingLesson;
    std::string TargetAsset;
    std::string Decision;
    std::optional<LessonEvaluationScores> EvaluationScores;
    bool operator==(const PotentialLesson&) const = default;
};

template <class V, json::recordOf<PotentialLesson> R>
void fields(V& v, R& r) {
    v("lesson", r.Lesson);
    v("refines_existing_lesson", r.RefinesExistingLesson);
    v("target_asset", r.TargetAsset);
    v("decision", r.Decision);
    v("evaluation_scores", r.EvaluationScores);
}

template <class V, markdown::recordOf<PotentialLesson> R>
void markdownFields(V& v, R& r) {
    v("Lesson", r.Lesson, markdown::Form::Fenced);
    // "Text" is a read-only alias of "Lesson": an answer using either label fills Lesson, but only
    // "Lesson" is written back.
    v("Text", r.Lesson, markdown::Access::ReadOnly);
    // Both flags apply here. The value is written fenced, and it is read through LessonReference,
    // so a none-like answer leaves the field empty.
    v("Refines Existing Lesson", r.RefinesExistingLesson, markdown::Form::Fenced, ReadAs::LessonReference);
    v("Target Asset", r.TargetAsset, ReadAs::Asset);
    v("Decision", r.Decision);
    // section() rather than a bullet, so the optional scores get their own "Evaluation Scores"
    // heading beneath the lesson.
    v.section("Evaluation Scores", r.EvaluationScores);
}

// Kept apart from PotentialLessons. It carries one lesson text with its own LessonDecision beside
// the overall Decision, plus a list of writes and a no-write reason.
struct AssetEvolution {
    std::string Decision;
    std::string Lesson;
    std::string LessonDecision;
    std::string CanonicalTargetAsset;
    std::vector<std::string> ActualWrites;
    std::string NoWriteReason;
    bool operator==(const AssetEvolution&) const = default;
};

template <class V, json::recordOf<AssetEvolution> R>
void fields(V& v, R& r) {
    v("decision", r.Decision);
    v("lesson", r.Lesson);
    v("lesson_decision", r.LessonDecision);
    v("canonical_target_asset", r.CanonicalTargetAsset);
    v("actual_writes", r.ActualWrites);
    v("no_write_reason", r.NoWriteReason);
}

template <class V, markdown::recordOf<AssetEvolution> R>
void markdownFields(V& v, R& r) {
    v("Decision", r.Decision);
    v("Lesson", r.Lesson, markdown::Form::Fenced);
    v("Lesson Decision", r.LessonDecision);
    // Read with ReadAs::Asset like a lesson's TargetAsset, so only an unlabelled link collapses to
    // its target here too.
    v("Canonical Target Asset", r.CanonicalTargetAsset, ReadAs::Asset);
    v("Actual Writes", r.ActualWrites);
    v("No Write Reason", r.NoWriteReason, markdown::Form::Fenced);
}

// Status is reachable from three markdown labels: "Status" here, the read-only "Host Follow-Up
// Status" alias here, and a write-only copy inside the Judgment Summary section.
struct HostFollowUp {
    std::string Status;
    std::string Coordinator;
    std::string TargetAsset;
    std::string TargetAssetType;
    std::string Route;
    std::string Summary;
    std::string CompletedAt;
    std::vector<std::string> Writes;
    std::string NoWriteReason;
    bool operator==(const HostFollowUp&) const = default;
};

template <class V, json::recordOf<HostFollowUp> R>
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

template <class V, markdown::recordOf<HostFollowUp> R>
void markdownFields(V& v, R& r) {
    v("Status", r.Status);
    // The read-only alias lets the reader find the status under the same label the Judgment
    // Summary section writes, without this section writing it twice.
    v("Host Follow-Up Status", r.Status, markdown::Access::ReadOnly);
    v("Coordinator", r.Coordinator);
    v("Target Asset", r.TargetAsset, ReadAs::Asset);
    v("Target Asset Type", r.TargetAssetType);
    v("Route", r.Route);
    v("Summary", r.Summary, markdown::Form::Fenced);
    v("Completed At", r.CompletedAt);
    v("Writes", r.Writes);
    v("No Write Reason", r.NoWriteReason, markdown::Form::Fenced);
}

struct JudgmentTelemetry {
    std::string ValidationOutcome;
    std::vector<std::string> ValidationDiagnostics;
    std::string PromotionDisposition;
    std::string ConvergenceStatus;
    std::string FailurePatternLabel;
    std::string LikelyRootCauseClass;
    std::string GuardrailCandidateHint;
    bool operator==(const JudgmentTelemetry&) const = default;
};

template <class V, json::recordOf<JudgmentTelemetry> R>
void fields(V& v, R& r) {
    v("validation_outcome", r.ValidationOutcome);
    v("validation_diagnostics", r.ValidationDiagnostics);
    v("promotion_disposition", r.PromotionDisposition);
    v("convergence_status", r.ConvergenceStatus);
    v("failure_pattern_label", r.FailurePatternLabel);
    v("likely_root_cause_class", r.LikelyRootCauseClass);
    v("guardrail_candidate_hint", r.GuardrailCandidateHint);
}

template <class V, markdown::recordOf<JudgmentTelemetry> R>
void markdownFields(V& v, R& r) {
    v("Validation Outcome", r.ValidationOutcome);
    // Only the diagnostics take ListOrBullets; every other telemetry member is a single string.
    v("Validation Diagnostics", r.ValidationDiagnostics, markdown::Form::ListOrBullets);
    v("Promotion Disposition", r.PromotionDisposition);
    v("Convergence Status", r.ConvergenceStatus);
    v("Failure Pattern Label", r.FailurePatternLabel);
    v("Likely Root Cause Class", r.LikelyRootCauseClass);
    v("Guardrail Candidate Hint", r.GuardrailCandidateHint);
}

// Disposition is the one Judgment member whose JSON key is written even when empty (Omit::Never).
// Each nested part is an optional or a vector, so a judgment may carry any subset of them.
struct Judgment {
    std::string SessionID;
    std::string RootTurnID;
    std::string Disposition;
    std::string Summary;
    std::string PlainLanguageReason;
    std::string RawPayload;
    std::optional<JudgmentSemanticEvaluation> SemanticEvaluation;
    std::optional<tarnwell::ReviewedEvidenceScope> ReviewedEvidenceScope;
    std::vector<PotentialLesson> PotentialLessons;
    std::optional<tarnwell::AssetEvolution> AssetEvolution;
    std::optional<tarnwell::HostFollowUp> HostFollowUp;
    std::optional<JudgmentTelemetry> Telemetry;
    // Written as "ts" in JSON; in markdown it is only read, from the "Time" bullet.
    std::string TS;
    bool operator==(const Judgment&) const = default;
};

template <class V, json::recordOf<Judgment> R>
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

// Inlined in its audit record: the bullets up to the first section stand in
// the record's head, where the record's time and session are the
// judgment's too.
template <class V, markdown::recordOf<Judgment> R>
void markdownFields(V& v, R& r) {
    // Time and Session are read-only here because the audit record's own Time and Session bullets,
    // which the inlined judgment shares, are the ones written. Reading fills both records from
    // those same bullets.
    v("Time", r.TS, markdown::Access::ReadOnly);
    v("Session", r.SessionID, ReadAs::SessionID, markdown::Access::ReadOnly);
    v("Turn", r.RootTurnID);
    // Disposition and Plain Language Reason are listed here in the head and again inside Judgment
    // Summary, so a write puts the same value in both places.
    v("Disposition", r.Disposition);
    v("Plain Language Reason", r.PlainLanguageReason, markdown::Form::Fenced);
    // This section is built from the judgment itself rather than from an optional member. The
    // lambda receives the section visitor s and the judgment j.
    v.section("Judgment Summary", r, [](auto& s, auto& j) {
        s("Disposition", j.Disposition);
        s("Summary", j.Summary, markdown::Form::Fenced);
        s("Plain Language Reason", j.PlainLanguageReason, markdown::Form::Fenced);
        s("Raw Payload", j.RawPayload, markdown::Form::Fenced);
        // The follow-up status is mirrored into this section write-only. It is shown next to the
        // disposition but never read back from here; the Host Follow-Up section stays its source.
        s.inlined(j.HostFollowUp, [](auto& f, auto& followUp) {
            f("Host Follow-Up Status", followUp.Status, markdown::Access::WriteOnly);
        });
    });
    v.section("Semantic Evaluation", r.SemanticEvaluation);
    v.section("Reviewed Evidence Scope", r.ReviewedEvidenceScope);
    // numbered() takes both the section heading and a per-item heading, so each lesson is written
    // under its own "Potential Lesson" heading inside "Potential Lessons".
    v.numbered("Potential Lessons", "Potential Lesson", r.PotentialLessons);
    v.section("Asset Evolution", r.AssetEvolution);
    v.section("Host Follow-Up", r.HostFollowUp);
    v.section("Telemetry", r.Telemetry);
}

// The stretch of the session log that was reviewed, bounded at each end by a sequence number and a
// transcript event ID. It has a markdown form only, and both sequence numbers start at 0.
struct ReviewedSessionLogSlice {
    std::string Scope;
    std::string SessionLogPath;
    std::int64_t FirstSequence = 0;
    std::int64_t LastSequence = 0;
    std::string FirstTranscriptEventID;
    std::string LastTranscriptEventID;
    bool operator==(const ReviewedSessionLogSlice&) const = default;
};

template <class V, markdown::recordOf<ReviewedSessionLogSlice> R>
void markdownFields(V& v, R& r) {
    v("Scope", r.Scope);
    v("Session Log", r.SessionLogPath, ReadAs::Path);
    v("First Sequence", r.FirstSequence);
    v("Last Sequence", r.LastSequence);
    v("First Transcript Event ID", r.FirstTranscriptEventID);
    v("Last Transcript Event ID", r.LastTranscriptEventID);
}

// One audit-log entry with a markdown form only. ExpectedRootTurnID and ObservedRootTurnID are
// kept side by side, and Judgment is optional, so a record can be written without one.
struct AuditRecord {
    std::string TS;
    std::string EntryType;
    std::string SessionID;
    std::string SessionLogPath;
    std::string CloseoutStatus;
    std::string CloseoutReason;
    std::string ExpectedRootTurnID;
    std::string ObservedRootTurnID;
    std::optional<tarnwell::ReviewedSessionLogSlice> ReviewedSessionLogSlice;
    std::optional<tarnwell::Judgment> Judgment;
    bool operator==(const AuditRecord&) const = default;
};

// Under its "## Veskari Audit Judgment" heading (markdown/writer.h).
template <class V, markdown::recordOf<AuditRecord> R>
void markdownFields(V& v, R& r) {
    v("Time", r.TS);
    v("Entry Type", r.EntryType);
    v("Session", r.SessionID, ReadAs::SessionID);
    v("Session Log", r.SessionLogPath, ReadAs::Path);
    v("Closeout Status", r.CloseoutStatus);
    v("Closeout Reason", r.CloseoutReason, markdown::Form::Fenced);
    v("Expected Turn", r.ExpectedRootTurnID);
    v("Observed Turn", r.ObservedRootTurnID);
    v.section("Reviewed Session Log Slice", r.ReviewedSessionLogSlice);
    // The slice gets its own section, but the judgment is inlined, so its head bullets join this
    // record's head instead of opening a heading.
    v.inlined(r.Judgment);
}

}  // namespace tarnwell
