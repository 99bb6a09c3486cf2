#pragma once
// Reading audit-record markdown: the review subagent's answer and the audit
// log share one form. Content never fails the reader: it walks each record
// block line by line, keeps what it recognises and skips the rest; labels
// and headings are compared exactly, a later bullet with the same label
// wins, and the last qualifying record of a text wins.
#include <optional>
#include <string_view>

#include "base/error.h"
#include "model/judgment.h"

namespace tarnwell {

// The judgment of the last record of the session's audit log that may be
// reloaded (an accepted judgment with a usable reviewed slice). A missing
// log gives none; any other read failure comes back unwrapped.
Result<std::optional<judgment>> loadAuditMarkdownJudgment(std::string_view auditLogPath, std::string_view sessionID);
Result<std::optional<auditRecord>> loadAuditMarkdownRecord(std::string_view auditLogPath, std::string_view sessionID);

// The review answer's last record that belongs to the session and carries a
// judgment.
std::optional<auditRecord> parseLatestAuditMarkdownCandidateRecord(std::string_view text, std::string_view sessionID);
// The same for audit-log text, where the record must also be fit for reload.
std::optional<auditRecord> parseLatestAuditMarkdownRecord(std::string_view text, std::string_view sessionID);

// One record block, starting at its "## Veskari Audit Judgment" line.
auditRecord parseAuditMarkdownRecordBlock(std::string_view block);

// Field setters of the walk: an unknown label changes nothing.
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

// Routes one list item by the current section and the label of the list it
// stands under; lesson is the lesson opened last, if any.
void appendAuditMarkdownListValue(auditRecord& record, std::string_view section, std::string_view listLabel,
                                  std::string_view value, potentialLesson* lesson);

// Drops an empty host follow-up, then a judgment that carries nothing.
void finalizeAuditMarkdownRecord(auditRecord& record);
bool judgmentMarkdownPayloadEmpty(const judgment& j);

bool auditRecordMatchesSession(const auditRecord& record, std::string_view sessionID);
bool auditRecordReviewedSliceStopReady(const auditRecord& record);
bool auditRecordAcceptedForReload(const auditRecord& record);

}  // namespace tarnwell
