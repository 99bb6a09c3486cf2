/*
 * Checks that each log write made through the trace helpers also records one line in an
 * ArtifactTouches list, shaped as "<action> <artifact> ok|error: <path>", with the failure message
 * in parentheses on error. The helpers cover session-log append, purge and emptying, and audit-log
 * append. One touches object is reused across several calls in each test, so the expected lines
 * build up in call order.
 */
#include "review/log_trace.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/fs.h"
#include "store/paths.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::readText;
using support::TempDir;
using support::writeText;

// A minimal session-log record; the tests only need its rendering and the path it maps to.
SessionLogRecord staleRecord() {
    SessionLogRecord r;
    r.EntryType = "stale_binary_skip";
    r.HookEventName = "PreToolUse";
    return r;
}

TEST(LogTrace, AppendRecordsItsTouch) {
    TempDir dir;
    const std::string root = dir.file(".github/.veskari");
    ASSERT_TRUE(fs::makeDirectories(root));
    // The trace path for this record is the same file as the turn's session log for session "s/1".
    const std::string path = sessionLogRecordPathForTrace(root, "s/1", staleRecord());
    EXPECT_EQ(path, sessionLogPathForTurn(root, "s/1"));

    ArtifactTouches touches;
    ASSERT_TRUE(appendSessionLogRecordWithTrace(root, "s/1", staleRecord(), touches));
    // A new session log holds exactly the one rendered record, with no header before it.
    EXPECT_EQ(readText(path), renderSessionLogRecordMarkdown(staleRecord()));

    // Putting a folder where the log file was makes the second append fail.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path);
    auto failed = appendSessionLogRecordWithTrace(root, "s/1", staleRecord(), touches);
    ASSERT_FALSE(failed);
    // The touches list keeps the first success line and adds the failure line after it.
    ASSERT_EQ(touches.lines().size(), 2u);
    EXPECT_EQ(touches.lines()[0], "append session-log ok: " + path);
    // On error the touch line ends with the returned error message in parentheses.
    EXPECT_EQ(touches.lines()[1], "append session-log error: " + path + " (" + failed.error().message + ")");
}

TEST(LogTrace, PurgeRecordsTheTailItKept) {
    TempDir dir;
    const std::string path = dir.file("s1-log.md");
    writeText(path, "## Session Event: A (turn-1)\n");
    ArtifactTouches touches;
    // The kept tail count is written into the action name, here "purge-tail-3".
    ASSERT_TRUE(purgeSessionLogWithTrace(path, 3, 1, touches));
    // A tail of 0 is logged as "purge-tail-5", as the expected lines show.
    ASSERT_TRUE(purgeSessionLogWithTrace(path, 0, 1, touches));  // out of range: the default
    // Purging a file that does not exist fails, and that failure is still recorded.
    auto missing = purgeSessionLogWithTrace(dir.file("gone-log.md"), 5, 1, touches);
    ASSERT_FALSE(missing);
    EXPECT_EQ(touches.lines(), (std::vector<std::string>{
                           "purge-tail-3 session-log ok: " + path,
                           "purge-tail-5 session-log ok: " + path,
                           "purge-tail-5 session-log error: " + dir.file("gone-log.md") + " (" +
                               missing.error().message + ")",
                       }));
    // The file's single event survives both purges unchanged.
    EXPECT_EQ(readText(path), "## Session Event: A (turn-1)\n");
}

// An emptying leaves the log empty, and creates it empty when it is not
// there; a folder in its place is an error.
TEST(LogTrace, EmptyingRecordsItsTouch) {
    TempDir dir;
    const std::string path = dir.file("s1-log.md");
    writeText(path, "## Session Event: A (turn-1)\n");
    ArtifactTouches touches;
    ASSERT_TRUE(emptySessionLogWithTrace(path, touches));
    EXPECT_EQ(readText(path), "");
    const std::string gone = dir.file("gone-log.md");
    // A missing log is created empty and counts as success.
    ASSERT_TRUE(emptySessionLogWithTrace(gone, touches));
    EXPECT_EQ(readText(gone), "");
    const std::string folder = dir.file("folder-log.md");
    std::filesystem::create_directories(folder);
    auto failed = emptySessionLogWithTrace(folder, touches);
    ASSERT_FALSE(failed);
    EXPECT_EQ(touches.lines(), (std::vector<std::string>{
                                   "lesson-emission-empty session-log ok: " + path,
                                   "lesson-emission-empty session-log ok: " + gone,
                                   "lesson-emission-empty session-log error: " + folder + " (" +
                                       failed.error().message + ")",
                               }));
}

TEST(LogTrace, AuditAppendRecordsItsTouch) {
    TempDir dir;
    AuditRecord record;
    record.EntryType = "audit_closeout_abort";
    record.SessionID = "s1";
    ArtifactTouches touches;
    const std::string path = dir.file("s1-audit.md");
    ASSERT_TRUE(appendAuditRecordWithTrace(path, record, touches));
    // A regular file named "file" sits where a parent folder is needed, so the audit path under it
    // cannot be created.
    writeText(dir.file("file"), "");
    const std::string blocked = dir.file("file/s1-audit.md");
    Status failed = appendAuditRecordWithTrace(blocked, record, touches);
    ASSERT_FALSE(failed);
    // The audit helper uses the same touch format, with the artifact name "audit-log".
    EXPECT_EQ(touches.lines(), (std::vector<std::string>{"append audit-log ok: " + path,
                                                 "append audit-log error: " + blocked + " (" +
                                                     failed.error().message + ")"}));
}

}  // namespace
}  // namespace tarnwell
