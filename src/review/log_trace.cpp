/*
 * Wraps each session-log and audit-log operation so that one artifact touch is noted after it
 * runs, with an action, a kind and the path, and carrying the error when the operation failed. The
 * operation's own result is then returned untouched.
 */
#include "review/log_trace.h"

#include "logs/audit_writer.h"
#include "store/artifact_touches.h"
#include "store/paths.h"

namespace tarnwell {

namespace {

// The kind defaults to session-log, and only the audit append passes audit-log. The error pointer
// is null on success and otherwise points into result for the duration of the note call.
template <class T>
Result<T> traced(Result<T> result, ArtifactTouches& touches, std::string_view action, std::string_view path,
                 std::string_view kind = "session-log") {
    touches.note(action, kind, path, result ? nullptr : &result.error());
    return result;
}

}  // namespace

// The path comes from root and session id alone, so every record of a session traces to the same
// log file.
std::string sessionLogRecordPathForTrace(std::string_view root, std::string_view sessionID, const SessionLogRecord&) {
    return sessionLogPathForTurn(root, sessionID);
}

Status appendSessionLogRecordWithTrace(std::string_view root, std::string_view sessionID,
                                       const SessionLogRecord& record, ArtifactTouches& touches) {
    return traced(appendSessionLogRecord(root, sessionID, record), touches, "append",
                  sessionLogRecordPathForTrace(root, sessionID, record));
}

Result<std::uint64_t> purgeSessionLogWithTrace(std::string_view logPath, std::int64_t purgeTail,
                                               std::int64_t promptIndex, ArtifactTouches& touches,
                                               const std::function<void()>& beforeSwap) {
    // The action name is built before the purge runs, from effectivePurgeTail rather than the raw
    // argument.
    const std::string action = "purge-tail-" + std::to_string(effectivePurgeTail(purgeTail));
    return traced(purgeSessionLog(logPath, purgeTail, promptIndex, beforeSwap), touches, action, logPath);
}

Status emptySessionLogWithTrace(std::string_view sessionLogPath, ArtifactTouches& touches,
                                const std::function<void()>& beforeSwap) {
    // beforeSwap is passed through to emptySessionLog as given.
    return traced(emptySessionLog(sessionLogPath, beforeSwap), touches, "lesson-emission-empty", sessionLogPath);
}

Status appendAuditRecordWithTrace(std::string_view auditLogPath, const AuditRecord& record,
                                  ArtifactTouches& touches) {
    return traced(appendAuditRecordMarkdown(auditLogPath, record), touches, "append", auditLogPath, "audit-log");
}

}  // namespace tarnwell
