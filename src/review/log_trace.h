#pragma once
// The dispatcher's operations on the session log and the audit log that
// also note their artifact touch for the debug log.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/judgment.h"
#include "logs/session_log.h"
#include "store/artifact_touches.h"

namespace tarnwell {

// The session log the record goes to; the record does not change the path.
std::string sessionLogRecordPathForTrace(std::string_view root, std::string_view sessionID,
                                         const SessionLogRecord& record);

// appendSessionLogRecord, then the touch "append session-log"; the append's
// error comes back unchanged.
Status appendSessionLogRecordWithTrace(std::string_view root, std::string_view sessionID,
                                       const SessionLogRecord& record, ArtifactTouches& touches);

// purgeSessionLog, then the touch "purge-tail-<n> session-log" with the
// purge tail the cut used; the purge's tail length or error comes back
// unchanged.
Result<std::uint64_t> purgeSessionLogWithTrace(std::string_view logPath, std::int64_t purgeTail,
                                               std::int64_t promptIndex, ArtifactTouches& touches,
                                               const std::function<void()>& beforeSwap = {});

// Leaves the session log empty, then the touch "lesson-emission-empty
// session-log"; the error comes back unchanged.
Status emptySessionLogWithTrace(std::string_view sessionLogPath, ArtifactTouches& touches,
                                const std::function<void()>& beforeSwap = {});

// appendAuditRecordMarkdown, then the touch "append audit-log"; the append's
// error comes back unchanged.
Status appendAuditRecordWithTrace(std::string_view auditLogPath, const AuditRecord& record,
                                  ArtifactTouches& touches);

}  // namespace tarnwell
