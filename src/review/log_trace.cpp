#include "review/log_trace.h"

#include "logs/audit_writer.h"
#include "store/artifact_touches.h"
#include "os/fs.h"
#include "store/paths.h"

namespace tarnwell {

namespace {

Status traced(Status result, ArtifactTouches& touches, std::string_view action, std::string_view path,
              std::string_view kind = "session-log") {
    touches.note(action, kind, path, result ? nullptr : &result.error());
    return result;
}

}  // namespace

std::string sessionLogRecordPathForTrace(std::string_view root, std::string_view sessionID, const SessionLogRecord&) {
    return sessionLogPathForTurn(root, sessionID);
}

Status appendSessionLogRecordWithTrace(std::string_view root, std::string_view sessionID,
                                       const SessionLogRecord& record, ArtifactTouches& touches) {
    return traced(appendSessionLogRecord(root, sessionID, record), touches, "append",
                  sessionLogRecordPathForTrace(root, sessionID, record));
}

Status purgeSessionLogWithTrace(std::string_view logPath, std::int64_t purgeTail, std::int64_t promptIndex,
                                ArtifactTouches& touches) {
    const std::string action = "purge-tail-" + std::to_string(effectivePurgeTail(purgeTail));
    return traced(purgeSessionLog(logPath, purgeTail, promptIndex), touches, action, logPath);
}

Status emptySessionLogWithTrace(std::string_view sessionLogPath, ArtifactTouches& touches) {
    // Replaced, not truncated in place: an interrupted write never leaves
    // part of a log behind. Under the log's lock, like the cut-back, so that
    // no append lands in the file replaced.
    return traced(fs::withFileLock(
                      sessionLogPath, 0644, [&] { return fs::replaceFileFollowingLinks(sessionLogPath, "", 0644); },
                      false),
                  touches, "lesson-emission-empty", sessionLogPath);
}

Status appendAuditRecordWithTrace(std::string_view auditLogPath, const AuditRecord& record,
                                  ArtifactTouches& touches) {
    return traced(appendAuditRecordMarkdown(auditLogPath, record), touches, "append", auditLogPath, "audit-log");
}

}  // namespace tarnwell
