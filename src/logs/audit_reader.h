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

// The review answer's last record that belongs to the session and carries a
// judgment.
std::optional<auditRecord> parseLatestAuditMarkdownCandidateRecord(std::string_view text, std::string_view sessionID);
// The same for audit-log text, where the record must also be fit for reload.
std::optional<auditRecord> parseLatestAuditMarkdownRecord(std::string_view text, std::string_view sessionID);

// One record block, starting at its "## Veskari Audit Judgment" line.
auditRecord parseAuditMarkdownRecordBlock(std::string_view block);

bool auditRecordMatchesSession(const auditRecord& record, std::string_view sessionID);
bool auditRecordReviewedSliceStopReady(const auditRecord& record);
bool auditRecordAcceptedForReload(const auditRecord& record);

}  // namespace tarnwell
