#include "logs/audit_reader.h"

#include <cstddef>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "json/value.h"
#include "logs/judgment_values.h"
#include "logs/lesson_scores.h"
#include "markdown/reader.h"
#include "markdown/writer.h"
#include "os/fs.h"

namespace tarnwell {

namespace {

// The field setters of the walk, below; an unknown label changes nothing.
void setAuditRecordTopLevelMarkdownField(auditRecord& record, std::string_view label, std::string_view value);
void setAuditJudgmentSummaryMarkdownField(judgment& j, std::string_view label, std::string_view value);
void setAuditSemanticEvaluationMarkdownField(judgmentSemanticEvaluation& evaluation, std::string_view label,
                                             std::string_view value);
void setReviewedEvidenceScopeMarkdownField(reviewedEvidenceScope& scope, std::string_view label,
                                           std::string_view value);
void setAssetEvolutionMarkdownField(assetEvolution& evolution, std::string_view label, std::string_view value);
void setHostFollowUpMarkdownField(hostFollowUp& followUp, std::string_view label, std::string_view value);
void setTelemetryMarkdownField(judgmentTelemetry& telemetry, std::string_view label, std::string_view value);
void setReviewedSessionLogSliceMarkdownField(reviewedSessionLogSlice& slice, std::string_view label,
                                             std::string_view value);
bool judgmentMarkdownPayloadEmpty(const judgment& j);

constexpr std::string_view kAuditJudgmentEntryType = "audit_judgment";
constexpr std::string_view kLessonSection = "Potential Lesson";
constexpr std::string_view kLessonScoresSection = "Potential Lesson Evaluation Scores";

// The part, attached empty when the record does not have it yet.
template <class T>
T& attached(std::optional<T>& part) {
    if (!part) part.emplace();
    return *part;
}

// Labels whose bullets leave the list label in place.
bool keepsListLabel(std::string_view label) {
    return label == "Signals" || label == "Direct Log Paths Read" || label == "Actual Writes" || label == "Writes" ||
           label == "Evidence" || label == "Score Entries";
}

// What one record block's walk remembers between lines.
struct walkState {
    std::string section;
    std::string listLabel;
    std::optional<std::size_t> lesson;  // positions, so that later appends cannot move them
    std::optional<std::size_t> signal;
};

potentialLesson* currentLesson(judgment& j, const walkState& w) {
    return w.lesson ? &j.PotentialLessons[*w.lesson] : nullptr;
}

void visitHeading(judgment& j, walkState& w, const markdownHeadingLine& heading) {
    if (heading.Level == 4 && heading.Text.starts_with(kLessonSection)) {
        j.PotentialLessons.emplace_back();
        w.lesson = j.PotentialLessons.size() - 1;
        w.section = kLessonSection;
        w.listLabel.clear();
    } else if (heading.Level == 5 && heading.Text == "Evaluation Scores") {
        if (potentialLesson* lesson = currentLesson(j, w)) attached(lesson->EvaluationScores);
        w.section = kLessonScoresSection;
        w.listLabel.clear();
    } else if (heading.Level >= 1 && heading.Level <= 3) {
        w.section = heading.Text;
        w.listLabel.clear();
        w.lesson.reset();
        w.signal.reset();
    }
}

// A labelled bullet with a value. Returns false when the bullet was a signal
// or its evidence, which leave the list label alone.
bool routeBullet(auditRecord& record, walkState& w, const markdownBullet& bullet) {
    judgment& j = *record.Judgment;
    const std::string& s = w.section;
    if (s == "Reviewed Session Log Slice") {
        setReviewedSessionLogSliceMarkdownField(attached(record.ReviewedSessionLogSlice), bullet.Label, bullet.Value);
    } else if (s == "Judgment Summary") {
        setAuditJudgmentSummaryMarkdownField(j, bullet.Label, bullet.Value);
    } else if (s == "Semantic Evaluation") {
        judgmentSemanticEvaluation& evaluation = attached(j.SemanticEvaluation);
        if (bullet.Label == "Signal") {
            evaluation.Signals.push_back(semanticSignal{.Label = bullet.Value, .Evidence = {}});
            w.signal = evaluation.Signals.size() - 1;
            return false;
        }
        if (bullet.Label == "Evidence" && w.signal && bullet.Level >= 2) {
            evaluation.Signals[*w.signal].Evidence = bullet.Value;
            return false;
        }
        setAuditSemanticEvaluationMarkdownField(evaluation, bullet.Label, bullet.Value);
    } else if (s == "Reviewed Evidence Scope") {
        setReviewedEvidenceScopeMarkdownField(attached(j.ReviewedEvidenceScope), bullet.Label, bullet.Value);
    } else if (s == kLessonSection) {
        setPotentialLessonMarkdownField(currentLesson(j, w), bullet.Label, bullet.Value);
    } else if (s == kLessonScoresSection) {
        if (potentialLesson* lesson = currentLesson(j, w)) {
            setLessonEvaluationScoresMarkdownField(attached(lesson->EvaluationScores), bullet.Label, bullet.Value);
        }
    } else if (s == "Asset Evolution") {
        setAssetEvolutionMarkdownField(attached(j.AssetEvolution), bullet.Label, bullet.Value);
    } else if (s == "Host Follow-Up") {
        setHostFollowUpMarkdownField(attached(j.HostFollowUp), bullet.Label, bullet.Value);
    } else if (s == "Telemetry") {
        setTelemetryMarkdownField(attached(j.Telemetry), bullet.Label, bullet.Value);
    } else {
        // Before the first heading, under the record heading, under
        // "Potential Lessons" and under any heading not known here.
        setAuditRecordTopLevelMarkdownField(record, bullet.Label, bullet.Value);
    }
    return true;
}

bool qualifiesAsCandidate(const auditRecord& record, std::string_view sessionID) {
    return record.EntryType == kAuditJudgmentEntryType && record.Judgment &&
           auditRecordMatchesSession(record, sessionID);
}

bool qualifiesForReload(const auditRecord& record, std::string_view sessionID) {
    return qualifiesAsCandidate(record, sessionID) && auditRecordReviewedSliceStopReady(record) &&
           auditRecordAcceptedForReload(record);
}

// The last block that qualifies. Blocks are read from the end: each block is
// read on its own, so the first that qualifies from there is the last one.
template <class Qualifies>
std::optional<auditRecord> latestRecord(std::string_view text, Qualifies qualifies) {
    std::vector<std::string_view> blocks = splitMarkdownBlockViews(text, kAuditJudgmentHeading);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        auditRecord record = parseAuditMarkdownRecordBlock(*it);
        if (qualifies(record)) return record;
    }
    return std::nullopt;
}

Result<std::optional<auditRecord>> loadAuditMarkdownRecord(std::string_view auditLogPath, std::string_view sessionID) {
    auto text = fs::readFile(auditLogPath);
    if (!text && fs::isNotExist(text.error())) return std::optional<auditRecord>{};
    TW_TRY(text);
    return parseLatestAuditMarkdownRecord(*text, sessionID);
}

void setAuditRecordTopLevelMarkdownField(auditRecord& record, std::string_view label, std::string_view value) {
    auditRecord& r = record;
    if (label == "Time") {
        r.TS = std::string(value);
        if (r.Judgment) r.Judgment->TS = r.TS;
    } else if (label == "Entry Type") {
        r.EntryType = std::string(value);
    } else if (label == "Session") {
        r.SessionID = canonicalSessionIdentifierValue(value);
        if (r.Judgment) r.Judgment->SessionID = r.SessionID;
    } else if (label == "Session Log") {
        r.SessionLogPath = canonicalMachineReadablePathValue(value);
    } else if (label == "Closeout Status") {
        r.CloseoutStatus = std::string(value);
    } else if (label == "Closeout Reason") {
        r.CloseoutReason = std::string(value);
    } else if (label == "Expected Turn") {
        r.ExpectedRootTurnID = std::string(value);
    } else if (label == "Observed Turn") {
        r.ObservedRootTurnID = std::string(value);
    } else if (label == "Turn") {
        attached(r.Judgment).RootTurnID = std::string(value);
    } else if (label == "Disposition") {
        attached(r.Judgment).Disposition = std::string(value);
    } else if (label == "Plain Language Reason") {
        attached(r.Judgment).PlainLanguageReason = std::string(value);
    }
}

void setAuditJudgmentSummaryMarkdownField(judgment& j, std::string_view label, std::string_view value) {
    if (label == "Disposition") {
        j.Disposition = std::string(value);
    } else if (label == "Summary") {
        j.Summary = std::string(value);
    } else if (label == "Plain Language Reason") {
        j.PlainLanguageReason = std::string(value);
    } else if (label == "Raw Payload") {
        j.RawPayload = std::string(value);
    }
}

void setAuditSemanticEvaluationMarkdownField(judgmentSemanticEvaluation& evaluation, std::string_view label,
                                             std::string_view value) {
    if (label == "Likely User Intent") {
        evaluation.LikelyUserIntent = std::string(value);
    } else if (label == "Evaluation Result") {
        evaluation.EvaluationResult = std::string(value);
    }
}

void setReviewedEvidenceScopeMarkdownField(reviewedEvidenceScope& scope, std::string_view label,
                                           std::string_view value) {
    reviewedEvidenceScope& s = scope;
    if (label == "Scope") {
        s.Scope = std::string(value);
    } else if (label == "Session Log") {
        s.SessionLogPath = canonicalMachineReadablePathValue(value);
    } else if (label == "Includes Event History") {
        s.IncludesEventHistory = markdownBoolValue(value);
    } else if (label == "Includes Prior Same Session Judgments") {
        s.IncludesPriorSameSessionJudgments = markdownBoolValue(value);
    } else if (label == "Direct Log Read Policy") {
        s.DirectLogReadPolicy = std::string(value);
    } else if (label == "User Facing Log Read Prompted") {
        s.UserFacingLogReadPrompted = markdownBoolValue(value);
    } else if (label == "Semantic Review Mode") {
        s.SemanticReviewMode = std::string(value);
    } else if (label == "Tool Based Review Used") {
        s.ToolBasedReviewUsed = markdownBoolValue(value);
    } else if (label == "Self-Learning Execution Logged") {
        s.SelfLearningExecutionLogged = markdownBoolValue(value);
    } else if (label == "Self-Learning Evidence Policy") {
        s.SelfLearningEvidencePolicy = std::string(value);
    } else if (label == "Unavoidable Post-Boundary Evidence Excluded") {
        s.UnavoidablePostBoundaryEvidenceExcluded = markdownBoolValue(value);
    } else if (label == "Self-Learning Evidence Summary") {
        s.SelfLearningEvidenceSummary = std::string(value);
    }
}

void setAssetEvolutionMarkdownField(assetEvolution& evolution, std::string_view label, std::string_view value) {
    if (label == "Decision") {
        evolution.Decision = std::string(value);
    } else if (label == "Lesson") {
        evolution.Lesson = std::string(value);
    } else if (label == "Lesson Decision") {
        evolution.LessonDecision = std::string(value);
    } else if (label == "Canonical Target Asset") {
        evolution.CanonicalTargetAsset = canonicalMachineReadableAssetValue(value);
    } else if (label == "No Write Reason") {
        evolution.NoWriteReason = std::string(value);
    }
}

void setHostFollowUpMarkdownField(hostFollowUp& followUp, std::string_view label, std::string_view value) {
    hostFollowUp& f = followUp;
    if (label == "Status" || label == "Host Follow-Up Status") {
        f.Status = std::string(value);
    } else if (label == "Coordinator") {
        f.Coordinator = std::string(value);
    } else if (label == "Target Asset") {
        f.TargetAsset = canonicalMachineReadableAssetValue(value);
    } else if (label == "Target Asset Type") {
        f.TargetAssetType = std::string(value);
    } else if (label == "Route") {
        f.Route = std::string(value);
    } else if (label == "Summary") {
        f.Summary = std::string(value);
    } else if (label == "Completed At") {
        f.CompletedAt = std::string(value);
    } else if (label == "No Write Reason") {
        f.NoWriteReason = std::string(value);
    }
}

void setTelemetryMarkdownField(judgmentTelemetry& telemetry, std::string_view label, std::string_view value) {
    judgmentTelemetry& t = telemetry;
    if (label == "Validation Outcome") {
        t.ValidationOutcome = std::string(value);
    } else if (label == "Validation Diagnostics") {
        t.ValidationDiagnostics.emplace_back(value);
    } else if (label == "Promotion Disposition") {
        t.PromotionDisposition = std::string(value);
    } else if (label == "Convergence Status") {
        t.ConvergenceStatus = std::string(value);
    } else if (label == "Failure Pattern Label") {
        t.FailurePatternLabel = std::string(value);
    } else if (label == "Likely Root Cause Class") {
        t.LikelyRootCauseClass = std::string(value);
    } else if (label == "Guardrail Candidate Hint") {
        t.GuardrailCandidateHint = std::string(value);
    }
}

// Field setters of the walk: an unknown label changes nothing.
void setReviewedSessionLogSliceMarkdownField(reviewedSessionLogSlice& slice, std::string_view label,
                                             std::string_view value) {
    if (label == "Scope") {
        slice.Scope = std::string(value);
    } else if (label == "Session Log") {
        slice.SessionLogPath = canonicalMachineReadablePathValue(value);
    } else if (label == "First Sequence") {
        slice.FirstSequence = markdownIntValue(value);
    } else if (label == "Last Sequence") {
        slice.LastSequence = markdownIntValue(value);
    } else if (label == "First Transcript Event ID") {
        slice.FirstTranscriptEventID = std::string(value);
    } else if (label == "Last Transcript Event ID") {
        slice.LastTranscriptEventID = std::string(value);
    }
}

// Routes one list item by the current section and the label of the list it
// stands under; lesson is the lesson opened last, if any.
void appendAuditMarkdownListValue(auditRecord& record, std::string_view section, std::string_view listLabel,
                                  std::string_view value, potentialLesson* lesson) {
    if (!record.Judgment || isBlank(value)) return;
    judgment& j = *record.Judgment;
    if (section == "Reviewed Evidence Scope" && listLabel == "Direct Log Paths Read") {
        attached(j.ReviewedEvidenceScope).DirectLogPathsRead.push_back(canonicalMachineReadablePathValue(value));
    } else if (section == kLessonScoresSection) {
        if (lesson != nullptr) {
            appendLessonEvaluationScoresMarkdownListValue(attached(lesson->EvaluationScores), listLabel, value);
        }
    } else if (section == "Telemetry" && listLabel == "Validation Diagnostics") {
        attached(j.Telemetry).ValidationDiagnostics.emplace_back(value);
    } else if (section == "Asset Evolution" && listLabel == "Actual Writes") {
        attached(j.AssetEvolution).ActualWrites.emplace_back(value);
    } else if (section == "Host Follow-Up" && listLabel == "Writes") {
        attached(j.HostFollowUp).Writes.emplace_back(value);
    }
}

// Drops an empty host follow-up, then a judgment that carries nothing.
void finalizeAuditMarkdownRecord(auditRecord& record) {
    if (!record.Judgment) return;
    if (record.Judgment->HostFollowUp && hostFollowUpEmpty(record.Judgment->HostFollowUp)) {
        record.Judgment->HostFollowUp.reset();
    }
    if (judgmentMarkdownPayloadEmpty(*record.Judgment)) record.Judgment.reset();
}

bool judgmentMarkdownPayloadEmpty(const judgment& j) {
    for (const std::string* text : {&j.SessionID, &j.RootTurnID, &j.Disposition, &j.Summary,
                                    &j.PlainLanguageReason, &j.RawPayload, &j.TS}) {
        if (!isBlank(*text)) return false;
    }
    return !j.SemanticEvaluation && !j.ReviewedEvidenceScope && !j.AssetEvolution && !j.HostFollowUp &&
           !j.Telemetry && j.PotentialLessons.empty();
}
}  // namespace

Result<std::optional<judgment>> loadAuditMarkdownJudgment(std::string_view auditLogPath, std::string_view sessionID) {
    auto record = loadAuditMarkdownRecord(auditLogPath, sessionID);
    TW_TRY(record);
    if (!*record) return std::optional<judgment>{};
    return std::move((*record)->Judgment);
}

std::optional<auditRecord> parseLatestAuditMarkdownCandidateRecord(std::string_view text, std::string_view sessionID) {
    return latestRecord(text, [&](const auditRecord& r) { return qualifiesAsCandidate(r, sessionID); });
}

std::optional<auditRecord> parseLatestAuditMarkdownRecord(std::string_view text, std::string_view sessionID) {
    return latestRecord(text, [&](const auditRecord& r) { return qualifiesForReload(r, sessionID); });
}

auditRecord parseAuditMarkdownRecordBlock(std::string_view block) {
    auditRecord record;
    record.EntryType = std::string(kAuditJudgmentEntryType);
    record.Judgment.emplace();
    walkState w;
    const std::vector<std::string_view> lines = splitMarkdownLines(block);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto heading = markdownHeading(lines[i])) {
            visitHeading(*record.Judgment, w, *heading);
            continue;
        }
        auto bullet = parseMarkdownBulletAt(lines, i);
        if (!bullet) continue;
        // A fenced value may hold a record heading; kept as it is, it would
        // open a record of its own wherever the judgment's text is written.
        defuseMarkdownRecordHeadings(bullet->Value);
        if (bullet->Label.empty()) {
            appendAuditMarkdownListValue(record, w.section, w.listLabel, bullet->Value,
                                         currentLesson(*record.Judgment, w));
            continue;
        }
        if (bullet->Value.empty()) {
            w.listLabel = bullet->Label;
            continue;
        }
        if (!routeBullet(record, w, *bullet)) continue;
        if (!keepsListLabel(bullet->Label)) w.listLabel.clear();
    }
    finalizeAuditMarkdownRecord(record);
    return record;
}

bool auditRecordMatchesSession(const auditRecord& record, std::string_view sessionID) {
    const std::string recordSession = canonicalSessionIdentifierValue(record.SessionID);
    const std::string judgmentSession =
        record.Judgment ? canonicalSessionIdentifierValue(record.Judgment->SessionID) : std::string();
    if (!recordSession.empty() && recordSession != sessionID) return false;
    if (!judgmentSession.empty()) return judgmentSession == sessionID;
    return true;
}

bool auditRecordReviewedSliceStopReady(const auditRecord& record) {
    if (!record.ReviewedSessionLogSlice) return false;
    const reviewedSessionLogSlice& slice = *record.ReviewedSessionLogSlice;
    if (isBlank(slice.SessionLogPath)) return false;
    if (slice.FirstSequence > 0 && slice.LastSequence >= slice.FirstSequence) return true;
    return !isBlank(slice.FirstTranscriptEventID) && !isBlank(slice.LastTranscriptEventID);
}

bool auditRecordAcceptedForReload(const auditRecord& record) {
    const std::string status = trimmed(toLowerUnicode(record.CloseoutStatus));
    return status.empty() || status == "accepted";
}

}  // namespace tarnwell
