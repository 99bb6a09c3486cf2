#include <gtest/gtest.h>

#include <string>

#include "shell/session_load.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/state_file.h"
#include "support/state_fixture.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::populatedState;
using support::TempDir;

TEST(SessionLoad, ReloadsAPersistedStateWithItsJudgment) {
    TempDir dir;
    std::string root = dir.file("deep/root");
    State st = populatedState();
    ASSERT_TRUE(persistState(root, st));
    LoadedSession loaded = loadSessionStateAndJudgment(root, "s1");
    ASSERT_FALSE(loaded.Err) << loaded.Err->message;
    EXPECT_EQ(*loaded.State, st);
    EXPECT_EQ(loaded.Judgment, st.PendingSemanticJudgment);
}

TEST(SessionLoad, JudgmentOnlyWithARootTurn) {
    TempDir dir;
    State st = populatedState();
    st.CurrentRootTurnID = std::string(1, ' ');  // blank
    ASSERT_TRUE(persistState(dir.path, st));
    LoadedSession loaded = loadSessionStateAndJudgment(dir.path, "s1");
    ASSERT_FALSE(loaded.Err);
    EXPECT_TRUE(loaded.State);
    EXPECT_FALSE(loaded.Judgment);
}

// What the dispatcher's loader hands back when something cannot be read: no
// state file, or the bootstrap's empty one, is a new session and no error;
// an unloadable state file gives no state (the event starts a new one), but
// a state that loaded is kept even when the audit log behind the judgment is
// unreadable, so the session's turn count and review budget survive.
TEST(SessionLoad, LoaderKeepsALoadedStateWhateverTheJudgmentGives) {
    enum class Err { None, Exact, Any };  // Any: the audit reader's own, if it reports one
    struct Case {
        const char* name;
        const char* stateText;  // nullptr: no state file
        bool auditLogIsFolder;
        bool wantState;
        Err err;
        const char* errorPrefix;
    } cases[] = {
        {"no state file", nullptr, false, false, Err::None, ""},
        {"empty state file", "", false, false, Err::None, ""},
        {"unparsable state file", "{", false, false, Err::Exact, "parse persisted state: "},
        {"state without a root turn", R"({"session_id":"s1","user_prompt_index":3})", true, true, Err::None, ""},
        {"state with a root turn, unreadable audit log",
         R"({"session_id":"s1","user_prompt_index":3,"current_root_turn_id":"turn-00003"})", true, true, Err::Any,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.stateText != nullptr) support::writeText(statePath(dir.path, "s1"), c.stateText);
        if (c.auditLogIsFolder) {
            ASSERT_TRUE(fs::makeDirectories(auditLogPathForTurn(dir.path, "s1") + "/x"));
        }
        LoadedSession loaded = loadSessionStateAndJudgment(dir.path, "s1");
        ASSERT_EQ(loaded.State.has_value(), c.wantState);
        if (c.wantState) {
            EXPECT_EQ(loaded.State->UserPromptIndex, 3);
        }
        if (c.err == Err::None) {
            EXPECT_FALSE(loaded.Err);
        }
        if (c.err == Err::Exact) {
            ASSERT_TRUE(loaded.Err);
            EXPECT_EQ(loaded.Err->message.rfind(c.errorPrefix, 0), 0u) << loaded.Err->message;
        }
        if (loaded.Err) {
            EXPECT_FALSE(loaded.Judgment) << "no judgment beside an error";
        }
    }
}

// Without the judgment only the state file is read: an audit log that would
// fail the load, or give a judgment, is never opened, and the state comes
// back the same.
TEST(SessionLoad, LoaderReadsTheAuditLogOnlyForTheJudgment) {
    const std::string withTurn = R"({"session_id":"s1","user_prompt_index":2,"current_root_turn_id":"turn-00002"})";
    const std::string reloadable =
        "## Veskari Audit Judgment\n- Session: `s1`\n- Disposition: `record`\n"
        "### Reviewed Session Log Slice\n- Session Log: `log`\n- First Sequence: `1`\n- Last Sequence: `1`\n";
    struct Case {
        const char* what;
        bool auditLogIsFolder;
        bool withJudgment;
        bool wantErr;
        const char* wantDisposition;  // nullptr: no judgment
    } cases[] = {
        {"unreadable log, judgment wanted", true, true, true, nullptr},
        {"unreadable log, state only", true, false, false, nullptr},
        {"reloadable log, judgment wanted", false, true, false, "record"},
        {"reloadable log, state only", false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        support::writeText(statePath(dir.path, "s1"), withTurn);
        const std::string audit = auditLogPathForTurn(dir.path, "s1");
        if (c.auditLogIsFolder) {
            ASSERT_TRUE(fs::makeDirectories(audit));
        } else {
            support::writeText(audit, reloadable);
        }
        LoadedSession loaded = loadSessionStateAndJudgment(dir.path, "s1", c.withJudgment);
        ASSERT_TRUE(loaded.State);
        EXPECT_EQ(*loaded.State, *parseState(withTurn));
        EXPECT_EQ(loaded.Err.has_value(), c.wantErr);
        ASSERT_EQ(loaded.Judgment.has_value(), c.wantDisposition != nullptr);
        if (c.wantDisposition != nullptr) {
            EXPECT_EQ(loaded.Judgment->Disposition, c.wantDisposition);
        }
    }
}

}  // namespace
}  // namespace tarnwell
