#pragma once
// Appends to the session's logs that also leave their artifact touch for the
// event's debug record.
#include <string>
#include <string_view>
#include <vector>

#include "records/judgment.h"
#include "store/error.h"

namespace tarnwell {

// appendAuditRecordMarkdown, then the touch "append audit-log"; the append's
// error comes back unchanged.
Status appendAuditRecordWithTrace(std::string_view auditLogPath, const auditRecord& record,
                                  std::vector<std::string>* touches);

}  // namespace tarnwell
