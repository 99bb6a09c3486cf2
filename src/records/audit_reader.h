#pragma once
// Reading judgments back from the audit log.
#include <optional>
#include <string_view>

#include "base/error.h"
#include "model/judgment.h"

namespace tarnwell {

// The last accepted judgment of the session recorded in the audit log, if any.
Result<std::optional<judgment>> loadAuditMarkdownJudgment(std::string_view auditLogPath, std::string_view sessionID);

// Parses the review subagent's answer; the last qualifying record wins.
std::optional<auditRecord> parseLatestAuditMarkdownCandidateRecord(std::string_view text, std::string_view sessionID);

}  // namespace tarnwell
