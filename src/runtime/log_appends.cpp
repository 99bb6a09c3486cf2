/*
 * Appends an audit record and notes the attempt as an "append audit-log" touch for the event's
 * debug record.
 */
#include "runtime/log_appends.h"

#include "records/artifact_touches.h"
#include "records/audit_writer.h"

namespace tarnwell {

Status appendAuditRecordWithTrace(std::string_view auditLogPath, const auditRecord& record,
                                  std::vector<std::string>* touches) {
    Status appended = appendAuditRecordMarkdown(auditLogPath, record);
    // The touch is noted even when the append fails, and then carries its error.
    appendArtifactTouch(touches, "append", "audit-log", auditLogPath, appended ? nullptr : &appended.error());
    return appended;
}

}  // namespace tarnwell
