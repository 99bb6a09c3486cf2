/*
 * Tests path helpers: turning a session id into a file name component, resolving the root folder
 * from a working-directory string, building per-session artifact paths under that root, and
 * ensuring that the current root turn's runtime files exist. Session ids pass through
 * sanitizeFileComponent before becoming names, so ids that sanitize alike share files. Runtime
 * files are created without truncating existing ones, and each creation or failure is recorded as
 * a touch line.
 */
#include <gtest/gtest.h>

#include "model/state.h"
#include "os/fs.h"
#include "store/artifact_touches.h"
#include "store/paths.h"
#include "store/settings.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;

TEST(SanitizeFileComponent, Table) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a/b:c", "a-b-c"},
        {"  .abc.  ", "abc"},
        {"---", "unknown-session"},
        {"...", "unknown-session"},
        {"   ", "unknown-session"},
        {"", "unknown-session"},
        {"x y", "x-y"},
        {"x\ty", "x\ty"},
        {"a\\b*c?d\"e<f>g|h", "a-b-c-d-e-f-g-h"},
        {"-.id.-", "id"},
        {"s\xC3\xA9ssion", "s\xC3\xA9ssion"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitizeFileComponent(c.in), c.out) << c.in;
    // Because ':' and '/' both map to '-', the ids a:b and a/b resolve to the same state file.
    EXPECT_EQ(statePath("/r", "a:b"), statePath("/r", "a/b"));
}

// Root resolution trims surrounding white space, collapses repeated slashes and '.' parts, and
// resolves '..' against earlier parts, clamping at '/' for absolute paths. Leading '..' parts of
// relative paths are kept, and the fixed .github subfolder suffix is then appended.
TEST(Paths, RootAndSessionFiles) {
    struct Case {
        std::string cwd, root;
    } cases[] = {
        {"  /work/repo/  ", "/work/repo/.github/.veskari"},
        {"/work/repo/../other", "/work/other/.github/.veskari"},
        {"repo", "repo/.github/.veskari"},
        {"//a//./b/", "/a/b/.github/.veskari"},
        {"/", "/.github/.veskari"},
        {"/..", "/.github/.veskari"},
        {"../x", "../x/.github/.veskari"},
    };
    for (const Case& c : cases) {
        auto root = resolveVeskariRoot(c.cwd);
        ASSERT_TRUE(root) << c.cwd;
        EXPECT_EQ(*root, c.root) << c.cwd;
    }
    // Artifact paths are the root plus the sanitized session id plus a fixed suffix. The prefix
    // helper trims and sanitizes " a b " to "a-b".
    EXPECT_EQ(copilotInstructionsPath("/w"), "/w/.github/copilot-instructions.md");
    EXPECT_EQ(veskariGitignorePath("/w/.github/.veskari"), "/w/.github/.veskari/.gitignore");
    EXPECT_EQ(statePath("/r", "s1"), "/r/s1-state.json");
    EXPECT_EQ(sessionLogPathForTurn("/r", "s1"), "/r/s1-log.md");
    EXPECT_EQ(auditLogPathForTurn("/r", "s1"), "/r/s1-audit.md");
    EXPECT_EQ(debugLogPathForTurn("/r", "s1"), "/r/s1-debug.md");
    EXPECT_EQ(selfLearningReviewRequestPath("/r", "s1"), "/r/s1-review-request.json");
    EXPECT_EQ(sessionArtifactPrefixForTurn("/r", " a b "), "/r/a-b");
}

// Input made only of white space is rejected, as is an embedded NUL. The NUL string is built with
// an explicit length of 8 so the bytes after the NUL are kept.
TEST(Paths, RootResolutionFailures) {
    auto blank = resolveVeskariRoot(" \t\n");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message, "workspace path is missing");
    auto nul = resolveVeskariRoot(std::string("/tmp/a\0b", 8));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().message, "workspace path contains an unsupported null byte");
}

// The file layer refuses a path holding NUL, so a session id holding one
// never lands on another session's file.
TEST(EnsureFiles, SessionIdWithNulNeverReachesAnotherFile) {
    TempDir dir;
    // The explicit length keeps the NUL and the x after it. The ensure fails and no file named s1
    // appears, which is the file a path cut at the NUL would reach.
    EXPECT_FALSE(ensureSessionRuntimeFiles(dir.path, std::string("s1\0x", 4)));
    EXPECT_FALSE(support::exists(dir.file("s1")));
}

// An existing file keeps its bytes and modification time. The tracked variant returns true only
// when it created the file. A regular file used as a parent folder makes the stat fail, with a
// message that starts with the full path.
TEST(EnsureFiles, CreatesWithoutTruncating) {
    TempDir dir;
    std::string path = dir.file("log.md");
    support::writeText(path, "content");
    auto before = fs::statPath(path);
    ASSERT_TRUE(ensureWritableFile(path));
    auto after = fs::statPath(path);
    EXPECT_EQ(support::readText(path), "content");
    EXPECT_EQ(before->modifiedNanos, after->modifiedNanos);

    auto created = ensureWritableTrackedFile(dir.file("new.md"));
    ASSERT_TRUE(created);
    EXPECT_TRUE(*created);
    auto again = ensureWritableTrackedFile(dir.file("new.md"));
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);

    support::writeText(dir.file("plain"), "");
    auto blocked = ensureWritableTrackedFile(dir.file("plain/x.md"));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message.rfind("stat writable file " + dir.file("plain/x.md") + ": ", 0), 0u)
        << blocked.error().message;
}

// With no current root turn, nothing is created and no touch is recorded. Once a turn id is set,
// the session log and then the audit log are created, each leaving an "ensure-created <kind> ok:
// <path>" touch. Files that already exist leave none.
TEST(EnsureFiles, CurrentTurnFilesAndTouches) {
    TempDir dir;
    State st;
    st.SessionID = "s1";
    SessionRuntimeSettings settings;
    ArtifactTouches touches;

    ASSERT_TRUE(ensureCurrentTurnRuntimeFiles(dir.path, st, settings, touches));
    EXPECT_TRUE(touches.lines().empty()) << "no root turn: nothing is created";
    EXPECT_EQ(support::listTree(dir.path), "");

    st.CurrentRootTurnID = "turn-00001";
    ASSERT_TRUE(ensureCurrentTurnRuntimeFiles(dir.path, st, settings, touches));
    EXPECT_EQ(touches.lines(), (std::vector<std::string>{
                           "ensure-created session-log ok: " + dir.file("s1-log.md"),
                           "ensure-created audit-log ok: " + dir.file("s1-audit.md"),
                       }));
    touches = ArtifactTouches{};
    ASSERT_TRUE(ensureCurrentTurnRuntimeFiles(dir.path, st, settings, touches));
    EXPECT_TRUE(touches.lines().empty()) << "existing files leave no touch";

    // Debug on with a folder where the debug log belongs: the session log is
    // ensured first, the audit log is never attempted.
    TempDir other;
    // Together with the existing touch, this shows the order is session log, debug log, audit log,
    // and the first failure stops the sequence.
    ASSERT_TRUE(fs::makeDirectories(other.file("s1-debug.md")));
    settings.Debug = true;
    auto failed = ensureCurrentTurnRuntimeFiles(other.path, st, settings, touches);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message.rfind("ensure writable file " + other.file("s1-debug.md") + ": ", 0), 0u);
    EXPECT_EQ(touches.lines(),
              (std::vector<std::string>{"ensure-created session-log ok: " + other.file("s1-log.md")}));
    EXPECT_FALSE(support::exists(other.file("s1-audit.md")));

    // A failing audit log records an "ensure ... error" touch with the cause.
    TempDir third;
    // A directory inside the audit log path makes its ensure fail. The second touch names the
    // audit log path and, in parentheses, the underlying ensure error.
    ASSERT_TRUE(fs::makeDirectories(third.file("s1-audit.md/x")));
    settings.Debug = false;
    touches = ArtifactTouches{};
    ASSERT_FALSE(ensureCurrentTurnRuntimeFiles(third.path, st, settings, touches));
    ASSERT_EQ(touches.lines().size(), 2u);
    const std::string& failure = touches.lines()[1];
    EXPECT_EQ(failure.rfind("ensure audit-log error: " + third.file("s1-audit.md") + " (ensure writable file ", 0), 0u)
        << failure;
}

}  // namespace
}  // namespace tarnwell
