/*
 * Tests how the review-request file for the self-learning agent is placed, written as JSON, and
 * removed. Tests also cover the workspace-relative path helper that the JSON and the agent's extra
 * context rely on. Writes are refused, leaving no files behind, when the session, the root turn or
 * the root folder is unusable.
 */
#include "review/review_request.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/state.h"
#include "os/fs.h"
#include "store/paths.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;

// The workspace is trimmed and both paths are normalised lexically. A path is made relative only
// when it lies inside the workspace, compared by path component, so "/w2/y" is outside "/w".
// Otherwise the path comes back unchanged, including absolute paths under a relative workspace.
// For example, "/w/b/../a/c" against "/w/a" becomes "c", while "../x" stays as it is under
// "../..".
TEST(WorkspaceRelativePath, OnlyPathsInsideTheWorkspace) {
    struct Case {
        const char* workspace;
        const char* path;
        const char* want;
    } cases[] = {
        {"/w", "/w/.github/.veskari/s1-log.md", ".github/.veskari/s1-log.md"},
        {" /w/ ", "/w//.github/./x.md", ".github/x.md"},
        {"/w", "/w", "."},
        {"/w", "/x/y", "/x/y"},
        {"/w", "/w2/y", "/w2/y"},
        {"/w/a", "/w/b/../a/c", "c"},
        {"/", "/x", "x"},
        {"  ", "/x/y", "/x/y"},
        {"/w", "rel/y", "rel/y"},
        {"w", "/w/y", "/w/y"},
        {".", "a/b", "a/b"},
        {"..", "../x", "x"},
        {"../..", "../x", "../x"},
        {"a", "b", "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(workspaceRelativePath(c.workspace, c.path), c.want) << c.workspace << " " << c.path;
    }
}

TEST(ReviewRequest, RefusesWithoutSessionOrTurnOrFolder) {
    TempDir dir;
    const std::string ws = dir.file("ws");
    State st;
    st.SessionID = "s1";
    st.CurrentRootTurnID = "turn-00001";

    State noSession = st;
    // A session id of one space counts as missing.
    noSession.SessionID = std::string(1, ' ');  // blank
    State noTurn = st;
    noTurn.CurrentRootTurnID = "";
    support::writeText(dir.file("blocker"), "a file where a folder belongs");
    struct Case {
        const State& st;
        std::string root;
        std::string error;
    } cases[] = {
        {noSession, ws, "persist review request: session state was unavailable"},
        {noTurn, ws, "persist review request: root turn id was unavailable"},
        {st, dir.file("blocker/.veskari"),
         "persist review request: create directory: mkdir " + dir.file("blocker") + ": Not a directory"},
    };
    for (const Case& c : cases) {
        auto written = persistSelfLearningReviewRequest(c.root, ws, c.st, "t");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message, c.error);
    }
    // None of the three refusals left anything behind except the blocker file.
    EXPECT_EQ(support::listTree(dir.path), "blocker\n");
}

TEST(ReviewRequest, WrittenThenCleared) {
    TempDir dir;
    const std::string ws = dir.file("ws");
    const std::string root = canonicalVeskariRootPath(ws);
    State st;
    st.SessionID = "s<1>";
    st.CurrentRootTurnID = "turn-00004";
    auto written = persistSelfLearningReviewRequest(root, ws, st, "2026-03-01T10:00:00Z");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, root + "/s-1-review-request.json");
    EXPECT_EQ(support::readText(*written),
              "{\n"
              "  \"session_id\": \"s\\u003c1\\u003e\",\n"
              "  \"root_turn_id\": \"turn-00004\",\n"
              "  \"agent_type\": \"Veskari Self Learning Agent\",\n"
              "  \"session_log_path\": \".github/.veskari/s-1-log.md\",\n"
              "  \"copilot_instructions_path\": \".github/copilot-instructions.md\",\n"
              "  \"requested_at\": \"2026-03-01T10:00:00Z\"\n"
              "}\n");

    // A blank id succeeds without touching the file.
    EXPECT_TRUE(clearSelfLearningReviewRequest(root, " ")) << "a blank session id removes nothing";
    EXPECT_TRUE(support::exists(*written));
    EXPECT_TRUE(clearSelfLearningReviewRequest(root, "s<1>"));
    EXPECT_FALSE(support::exists(*written));
    EXPECT_TRUE(clearSelfLearningReviewRequest(root, "s<1>")) << "already gone is no error";

    // Writing an entry below the request path turns it into a folder, so removing the request
    // fails.
    support::writeText(*written + "/entry", "");
    auto blocked = clearSelfLearningReviewRequest(root, "s<1>");
    ASSERT_FALSE(blocked);
    // rfind at position 0 checks only that the message starts with the prefix.
    EXPECT_EQ(blocked.error().message.rfind("remove review request: ", 0), 0u) << blocked.error().message;
}

TEST(ReviewRequest, AdditionalContextPointsAtTheRequestFile) {
    const std::string want =
        "Veskari helper context:\n"
        "- Read exactly this helper-owned review request first: .github/.veskari/s1-review-request.json\n"
        "- Then read the session log path recorded in that file and .github/copilot-instructions.md\n"
        "- Do not substitute a different review target.";
    // The request path is shown relative to the workspace "/w".
    EXPECT_EQ(selfLearningSubagentAdditionalContext("/w", "/w/.github/.veskari/s1-review-request.json"), want);
    // With an empty workspace the request path is shown as given.
    EXPECT_NE(selfLearningSubagentAdditionalContext("", "/w/r.json").find("request first: /w/r.json\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tarnwell
