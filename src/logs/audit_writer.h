#pragma once
// The audit log: one markdown record per closeout outcome, behind a header
// written when the first record goes into a blank file. The writer writes
// what the record holds, in the form its field lists give (model/judgment.h);
// checking and normalizing happen before a record is built. Every
// single-line value is written with markdownInline, so no value (the review
// subagent's answer included) can put a record heading on a line of its own.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/judgment.h"

namespace tarnwell {

inline constexpr std::string_view kAuditLogFormat = "veskari-session-audit-log-v1";

// Appends the record, preceded by the header and "\n\n---\n\n" when the file
// is missing or blank, by "\n---\n\n" otherwise. Header or separator and the
// record go out in one write, so records of two processes never interleave.
// File errors come back unwrapped.
Status appendAuditRecordMarkdown(std::string_view auditLogPath, const AuditRecord& record);

// "# Veskari Audit Log" and the Format, Session and Session Log bullets, trimmed.
std::string renderAuditLogHeader(const AuditRecord& record);
// The whole record, ending in exactly one line feed.
std::string renderAuditRecordMarkdown(const AuditRecord& record);

}  // namespace tarnwell
