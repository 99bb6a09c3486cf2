#include "records/audit_reader.h"

namespace tarnwell {

// The markdown audit reader is not built yet: no judgment is ever found, so
// the state loader and the answer capture keep what they have.
Result<std::optional<judgment>> loadAuditMarkdownJudgment(std::string_view, std::string_view) {
    return std::optional<judgment>{};
}

std::optional<auditRecord> parseLatestAuditMarkdownCandidateRecord(std::string_view, std::string_view) {
    return std::nullopt;
}

}  // namespace tarnwell
