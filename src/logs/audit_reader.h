#pragma once
// Reading audit-record markdown: the review subagent's answer and the audit
// log share one form. Content never fails the reader: it walks each record
// block line by line, keeps what it recognises and skips the rest; labels
// and headings are compared exactly, a later bullet with the same label
// wins, and the last qualifying record of a text wins.
#include <functional>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "model/judgment.h"

namespace tarnwell {

// The entry types of the closeout's records: a review's judgment, and a
// closeout that had none to record. Only the first is ever reloaded.
inline constexpr std::string_view kAuditJudgmentEntryType = "audit_judgment";
inline constexpr std::string_view kAuditCloseoutAbortEntryType = "audit_closeout_abort";

// Which of the session's judgment records may be reloaded: the caller's
// rule, asked only of records that belong to the session and carry a
// judgment.
using AuditRecordFilter = std::function<bool(const AuditRecord&)>;

// The judgment of the last record of the session's audit log that may be
// reloaded. A missing log gives none; any other read failure comes back
// unwrapped.
Result<std::optional<Judgment>> loadAuditMarkdownJudgment(std::string_view auditLogPath, std::string_view sessionID,
                                                          const AuditRecordFilter& reloadable);

// The review answer's last record that belongs to the session and carries a
// judgment.
std::optional<AuditRecord> parseLatestAuditMarkdownCandidateRecord(std::string_view text, std::string_view sessionID);
// The same for audit-log text, where the record must also be reloadable.
std::optional<AuditRecord> parseLatestAuditMarkdownRecord(std::string_view text, std::string_view sessionID,
                                                          const AuditRecordFilter& reloadable);

// One record block, starting at its "## Veskari Audit Judgment" line.
AuditRecord parseAuditMarkdownRecordBlock(std::string_view block);

bool auditRecordMatchesSession(const AuditRecord& record, std::string_view sessionID);

}  // namespace tarnwell
