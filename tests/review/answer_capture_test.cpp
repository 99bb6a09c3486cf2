/*
 * Tests that the hook dispatcher, given decoded hook events, stores a review subagent's answer as
 * the session's pending judgment, and that the judgment loaded with the state appears in the debug
 * log. Each case builds a fresh temporary root, persists a State, decodes an event JSON and runs
 * handleEvent. It then reloads the persisted state or reads the debug log and compares the result
 * with the case's expectation.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/text.h"
#include "json/reader.h"
#include "json/writer.h"
#include "model/state.h"
#include "logs/audit_reader.h"
#include "logs/audit_writer.h"
#include "shell/dispatcher.h"
#include "shell/entry.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/settings.h"
#include "store/state_file.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::jsonQuoted;
using support::TempDir;

// A review answer in Markdown whose judgment block names session s1 and turn-00001. The first test
// parses it to build the expected capture, pads it with white space, and edits its session marker
// to make an answer that belongs to another session.
const std::string kAnswer =
    "Review done.\n\n## Veskari Audit Judgment\n- Session: `s1`\n- Turn: `turn-00001`\n- Disposition: `skip`\n"
    "- Plain Language Reason: `Nothing went wrong.`\n\n### Potential Lessons\n- Status: `none`\n";

// Builds a PostToolUse event for a runSubagent call. The workspace and agent name go through
// appendQuoted, so any path or name stays valid JSON. The response is spliced in raw, so a case
// can pass quoted text or a whole object.
std::string launchEvent(const std::string& ws, const std::string& agent, const std::string& response) {
    std::string e = R"({"hook_event_name":"PostToolUse","session_id":"s1","tool_name":"runSubagent","cwd":)";
    json::appendQuoted(e, ws);
    e += R"(,"tool_input":{"agentName":)";
    json::appendQuoted(e, agent);
    e += R"(},"tool_response":)" + response + "}";
    return e;
}

// The launch call's PostToolUse carries the review subagent's answer; its
// judgment becomes the pending one, with the whole trimmed answer as its raw
// payload. Anything else leaves the pending judgment as it was.
TEST(AnswerCapture, PostToolUseOfTheReviewLaunch) {
    // Every case starts from this pending judgment; a case that must not capture anything expects
    // it back unchanged.
    Judgment earlier;
    earlier.SessionID = "s1";
    earlier.Disposition = "record";

    // The expected capture is what parsing kAnswer for s1 yields. Its raw payload is the trimmed
    // answer, because the first case pads the answer with white space and still expects exactly
    // this judgment.
    Judgment captured = *parseLatestAuditMarkdownCandidateRecord(kAnswer, "s1")->Judgment;
    captured.RawPayload = trimmed(kAnswer);

    const std::string review = "Veskari Self Learning Agent";
    struct Case {
        const char* what;
        std::string agent;
        std::string response;  // JSON
        bool reviewActive;
        std::optional<Judgment> want;
    } cases[] = {
        {"an answer as text", review, jsonQuoted("\n  " + kAnswer + "  \n"), false, captured},
        {"the agent name in another case", "veskari self learning agent", jsonQuoted(kAnswer), false, captured},
        {"an object instead of text", review, R"({"text":)" + jsonQuoted(kAnswer) + "}", false, earlier},
        {"an answer for another session", review, jsonQuoted(std::string(kAnswer).replace(kAnswer.find("`s1`"), 4, "`s2`")), false,
         earlier},
        {"an answer without a record", review, jsonQuoted("I could not finish the review."), false, earlier},
        {"another subagent's answer", "Explore", jsonQuoted(kAnswer), false, earlier},
        {"an answer while the review is still running", review, jsonQuoted(kAnswer), true, earlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string root = canonicalVeskariRootPath(dir.path);
        ASSERT_TRUE(fs::makeDirectories(root));
        State st;
        st.SessionID = "s1";
        st.CWD = dir.path;
        st.UserPromptIndex = 1;
        st.CurrentRootTurnID = "turn-00001";
        st.CurrentRootTurnHasPrompt = true;
        st.PendingSemanticJudgment = earlier;
        // With the review still marked active, the handler must not take the answer, even though
        // it matches the session and the agent.
        st.SelfLearningReviewActive = c.reviewActive;
        ASSERT_TRUE(persistState(root, st));

        auto event = decodeEvent(launchEvent(dir.path, c.agent, c.response));
        ASSERT_TRUE(event);
        HandledEvent handled = handleEvent(*event);
        // gtest evaluates the streamed message only when the expectation fails, so Err is
        // dereferenced only when it holds an error.
        EXPECT_FALSE(handled.Err) << handled.Err->message;

        auto saved = loadPersistedState(root, "s1");
        // Both the load result and the state inside it must be present before they are
        // dereferenced below.
        ASSERT_TRUE(saved && *saved);
        ASSERT_EQ((*saved)->PendingSemanticJudgment.has_value(), c.want.has_value());
        // Every case sets want, so both sides can be dereferenced. Comparing indented JSON makes a
        // mismatch print field by field.
        EXPECT_EQ(support::indentedJsonOf(*(*saved)->PendingSemanticJudgment), support::indentedJsonOf(*c.want));
    }
}

// The judgment the state load gives reaches the debug record: the pending
// one, else the last accepted one of the audit log, and none when the audit
// log cannot be read (the event itself goes on).
TEST(AnswerCapture, TheLoadedJudgmentReachesTheDebugRecord) {
    struct Case {
        const char* what;
        bool pending;
        bool auditLogTooLarge;
        const char* wantDisposition;  // nullptr: no loaded judgment shown
    } cases[] = {
        {"the pending judgment", true, false, "queue"},
        {"the audit log's last accepted judgment", false, false, "record"},
        {"an audit log beyond the read bound", false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string root = canonicalVeskariRootPath(dir.path);
        ASSERT_TRUE(fs::makeDirectories(root));
        SessionRuntimeSettings settings;
        // Debug mode makes the handler write the debug record that this test reads back.
        settings.Debug = true;
        ASSERT_TRUE(writeSessionRuntimeSettings(sessionSettingsPath(root), settings));
        State st;
        st.SessionID = "s1";
        st.CWD = dir.path;
        st.UserPromptIndex = 1;
        st.CurrentRootTurnID = "turn-00001";
        if (c.pending) {
            st.PendingSemanticJudgment = Judgment{};
            // The pending disposition "queue" differs from the audit log's "record", so the debug
            // line shows which source the loaded judgment came from.
            st.PendingSemanticJudgment->Disposition = "queue";
        }
        ASSERT_TRUE(persistState(root, st));
        const std::string audit = auditLogPathForTurn(root, "s1");
        if (c.auditLogTooLarge) {
            support::writeText(audit, "");
            // One byte past kMaxOwnFileBytes puts the empty audit log just beyond the read bound.
            std::filesystem::resize_file(audit, fs::kMaxOwnFileBytes + 1);  // sparse: no disk used
        } else {
            AuditRecord accepted;
            accepted.EntryType = "audit_judgment";
            accepted.SessionID = "s1";
            accepted.CloseoutStatus = "accepted";
            accepted.ReviewedSessionLogSlice = ReviewedSessionLogSlice{"full-current-session-log", "log", 1, 1, "", ""};
            accepted.Judgment = Judgment{};
            accepted.Judgment->RootTurnID = "turn-00001";
            accepted.Judgment->Disposition = "record";
            ASSERT_TRUE(appendAuditRecordMarkdown(audit, accepted));
        }

        // A PreToolUse of an unrelated tool still loads the state and writes the debug record,
        // which is all this test needs.
        auto event = decodeEvent(R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"read_file","cwd":)" +
                                     jsonQuoted(dir.path) + "}");
        ASSERT_TRUE(event);
        HandledEvent handled = handleEvent(*event);
        EXPECT_FALSE(handled.Err) << handled.Err->message;
        const std::string debugLog = support::readText(debugLogPathForTurn(root, "s1"));
        const std::string shown = "- Loaded Judgment Disposition: `";
        // With no loaded judgment, the whole disposition line must be absent, not merely show
        // another value.
        if (c.wantDisposition == nullptr) {
            EXPECT_EQ(debugLog.find(shown), std::string::npos) << debugLog;
        } else {
            EXPECT_NE(debugLog.find(shown + c.wantDisposition + "`"), std::string::npos) << debugLog;
        }
    }
}

}  // namespace
}  // namespace tarnwell
