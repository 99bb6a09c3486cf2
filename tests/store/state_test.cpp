/*
 * Tests for the state record, its JSON form and its file load and save. Also tested are the loader
 * that can rebuild the pending judgment from the audit log, the root-turn bookkeeping and the deep
 * clone helpers. fullState builds one state with every field set, and most tests start from it.
 * The JSON tests check written keys and a byte-for-byte round trip, the file tests persist and
 * reload in a TempDir, and the turn tests show which fields are reset each turn and which last the
 * session. Each call to fullState builds a new value, so a fresh copy serves as the unchanged
 * reference.
 */
#include <gtest/gtest.h>

#include "store/clone.h"
#include "store/fs.h"
#include "store/paths.h"
#include "store/state.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using testing::TempDir;

// Every field is set, including a false HardFail, a zero EdgeScore and a negative SurvivalScore,
// so that present zero values and the omission rules can both be checked. It also holds a lesson
// with default scores and a signal with empty evidence.
state fullState() {
    state st;
    st.SessionID = "s1";
    st.CWD = "/w";
    st.StartedAt = "2026-05-15T03:25:56Z";
    st.LastEventAt = "2026-05-15T03:25:57.12Z";
    st.MidSessionJoin = true;
    sessionTurnEvidence ev;
    ev.UserRequest = "fix <the> bug & test";
    ev.RobotLogic = {"think"};
    ev.RobotLogicTrace = {"think"};
    ev.AssistantVisibleOutput = "done";
    ev.AssistantVisibleOutputHistory = {"working", "done"};
    ev.ToolRecords = {{"c1", "read_file", "{\"path\":\"a\"}", "ok", "success"}};
    // The same call ID appears twice in the timeline, first incomplete and then successful, and
    // the round trip below expects both entries back.
    ev.ToolActivityTimeline = {{"c1", "read_file", "", "", "incomplete"}, {"c1", "read_file", "", "ok", "success"}};
    ev.DurableWritesOrChangedFiles = {"src/a.cpp"};
    ev.UsefulReferences = {"README.md"};
    ev.SubagentActivity = {{"a1", "Explore", "start"}};
    ev.LoopWarnings = {"loop"};
    ev.EvidenceGaps = {"gap"};
    ev.TranscriptStatus = "extracted";
    ev.TranscriptNoReadReason = "";
    ev.LastTranscriptEventID = "e9";
    ev.Model = "m";
    st.TurnEvidence = ev;
    judgment j;
    j.SessionID = "s1";
    j.RootTurnID = "turn-00001";
    j.Disposition = "record";
    j.Summary = "sum";
    j.PlainLanguageReason = "why";
    j.RawPayload = "## Veskari Audit Judgment\n";
    j.SemanticEvaluation = judgmentSemanticEvaluation{"intent", "result", {{"label", ""}, {"l2", "ev"}}};
    reviewedEvidenceScope scope;
    scope.Scope = "full-current-session-log";
    scope.DirectLogPathsRead = {"/w/.github/.veskari/s1-log.md"};
    scope.ToolBasedReviewUsed = true;
    j.ReviewedEvidenceScope = scope;
    lessonEvaluationScores scores;
    scores.Verdict = "keep";
    // These are set explicitly to false and 0 and must be written, unlike the score fields left
    // unset.
    scores.HardFail = false;
    scores.EdgeScore = 0;
    scores.SurvivalScore = -5;
    scores.Evidence = {"e1"};
    scores.ScoreEntries = {{"clarity", 3, std::nullopt}};
    // The second lesson has default-constructed scores.
    j.PotentialLessons = {{"lesson", "", ".github/copilot-instructions.md", "selected", scores}, {"l2", "", "", "", {}}};
    j.AssetEvolution = assetEvolution{"applied", "lesson", "selected", "t", {"w"}, ""};
    j.HostFollowUp = hostFollowUp{"none", "", "", "", "", "", "", {}, "no"};
    j.Telemetry = judgmentTelemetry{"accepted", {"d1"}, "", "", "", "", "hint"};
    j.TS = "2026-05-15T03:25:58Z";
    st.PendingSemanticJudgment = j;
    // Index 3 matches turn-00003, the form rootTurnIDForPromptIndex gives for 3.
    st.UserPromptIndex = 3;
    st.CurrentRootTurnID = "turn-00003";
    st.CurrentRootTurnHasPrompt = true;
    st.ReviewRequestReservedForTurn = true;
    st.ReviewInProgress = true;
    st.ReviewCompletedForTurn = true;
    st.StopBlocksIssuedForTurn = 1;
    st.SelfLearningInvocationsStartedForTurn = 1;
    st.FinalizedForTurn = true;
    st.DebugTranscriptPath = "/t.jsonl";
    st.DebugTranscriptLastEventID = "e9";
    st.SelfLearningReviewActive = true;
    st.SelfLearningAgentID = "a9";
    st.SelfLearningReviewStartedAt = "t1";
    st.SelfLearningReviewEndedAt = "t2";
    st.StopReviewLastRequestReason = "stop-review-request";
    st.StopReviewLastRequestedAt = "t0";
    st.StopReviewAbortReason = "abort";
    st.ReviewsSpentThisSession = 2;
    return st;
}

// Only three fields are set. The four string fields are written even when empty, and every other
// field is left out.
TEST(StateJson, MinimalFormIsExact) {
    state st;
    st.SessionID = "s1";
    st.UserPromptIndex = 1;
    st.CurrentRootTurnID = "turn-00001";
    EXPECT_EQ(marshalState(st),
              "{\n"
              "  \"session_id\": \"s1\",\n"
              "  \"cwd\": \"\",\n"
              "  \"started_at\": \"\",\n"
              "  \"last_event_at\": \"\",\n"
              "  \"user_prompt_index\": 1,\n"
              "  \"current_root_turn_id\": \"turn-00001\"\n"
              "}\n");
}

TEST(StateJson, NestedRecordsKeepDeclaredOrderAndOmissions) {
    // fullState's scores set HardFail and EdgeScore but not an evolution score or a score percent,
    // so these checks tell present zero values apart from absent ones.
    std::string text = marshalState(fullState());
    // Lesson scores: a present false and a present 0 are written; absent ones are not.
    EXPECT_NE(text.find("\"hard_fail\": false"), std::string::npos);
    EXPECT_NE(text.find("\"edge_score\": 0"), std::string::npos);
    EXPECT_EQ(text.find("\"evolution_score\""), std::string::npos);
    EXPECT_EQ(text.find("\"score_percent\""), std::string::npos);
    // Always-written members of the judgment family.
    EXPECT_NE(text.find("\"label\": \"label\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"user_facing_log_read_prompted\": false"), std::string::npos);
    EXPECT_NE(text.find("\"unavoidable_post_boundary_evidence_excluded\": false"), std::string::npos);
    EXPECT_NE(text.find("\"fix \\u003cthe\\u003e bug \\u0026 test\""), std::string::npos);
    // Order: evidence before brief_rationale in the scores; turn_evidence before the judgment.
    EXPECT_LT(text.find("\"turn_evidence\""), text.find("\"pending_semantic_judgment\""));
    EXPECT_LT(text.find("\"pending_semantic_judgment\""), text.find("\"user_prompt_index\""));
    EXPECT_LT(text.find("\"potential_lessons\""), text.find("\"asset_evolution\""));
}

TEST(StateJson, RoundTripsByteForByte) {
    // Writing, parsing and writing again must give identical bytes and a state equal to a fresh
    // fullState.
    std::string first = marshalState(fullState());
    auto parsed = parseState(first);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, fullState());
    EXPECT_EQ(marshalState(*parsed), first);
}

TEST(StateJson, ReadRules) {
    // Unknown keys are skipped and key names match without regard to case. String or fractional
    // values for an integer field are rejected, nested type errors are rejected, a top-level array
    // is rejected and null is accepted.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {R"({"session_id":"a","unknown":{"x":1}})", true},
        {R"({"SESSION_ID":"a","User_Prompt_Index":2})", true},
        {R"({"user_prompt_index":"2"})", false},
        {R"({"user_prompt_index":2.5})", false},
        {R"({"turn_evidence":{"tool_records":[{"name":5}]}})", false},
        {R"({"pending_semantic_judgment":{"potential_lessons":[{"evaluation_scores":{"edge_score":"x"}}]}})", false},
        {R"([1])", false},
        {"null", true},
    };
    for (const Case& c : cases) EXPECT_EQ(parseState(c.text).has_value(), c.ok) << c.text;
    auto folded = parseState(R"({"SESSION_ID":"a","User_Prompt_Index":2})");
    EXPECT_EQ(folded->SessionID, "a");
    EXPECT_EQ(folded->UserPromptIndex, 2);
}

TEST(StateFile, LoadCases) {
    // These steps share one TempDir and overwrite the same state file in turn, so each step sees
    // only the file its own write left.
    TempDir dir;
    // With no file, the load succeeds and gives no state.
    auto none = loadPersistedState(dir.path, "s1");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    // A whitespace-only file is an error here, with an exact message, not an empty result.
    testing::writeText(statePath(dir.path, "s1"), "  \n");
    auto blank = loadPersistedState(dir.path, "s1");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message, "read persisted state: state file was empty");

    testing::writeText(statePath(dir.path, "s1"), "null");
    auto nul = loadPersistedState(dir.path, "s1");
    // A null file loads as a state whose session ID is the one asked for, since the file itself
    // gives none.
    ASSERT_TRUE(nul && *nul);
    EXPECT_EQ((*nul)->SessionID, "s1");

    testing::writeText(statePath(dir.path, "s1"), R"({"session_id":"","user_prompt_index":"x"})");
    auto bad = loadPersistedState(dir.path, "s1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message.rfind("parse persisted state: ", 0), 0u);

    // A single space is a real session ID and is kept as it is.
    testing::writeText(statePath(dir.path, "s1"), R"({"session_id":" "})");
    auto spaced = loadPersistedState(dir.path, "s1");
    EXPECT_EQ((*spaced)->SessionID, " ") << "blanks count as content";

    // A directory at s2's state path makes the read fail, and using s2 keeps it apart from the s1
    // file above.
    ASSERT_TRUE(fs::makeDirectories(statePath(dir.path, "s2")));
    auto unreadable = loadPersistedState(dir.path, "s2");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message.rfind("read persisted state: ", 0), 0u);
}

TEST(StateFile, PersistAndReload) {
    TempDir dir;
    // The root does not exist yet, so persistState has to create both directory levels.
    std::string root = dir.file("deep/root");
    state st = fullState();
    ASSERT_TRUE(persistState(root, &st));
    EXPECT_EQ(testing::readText(statePath(root, "s1")), marshalState(st));
    EXPECT_EQ(testing::listTree(root), "s1-state.json\n");
    // No audit log is written, and the judgment that comes back equals the state's pending
    // judgment.
    loadedSession loaded = loadSessionStateAndJudgment(root, "s1");
    // gtest streams the message only when the assertion fails, so Err is dereferenced only when it
    // is set.
    ASSERT_FALSE(loaded.Err) << loaded.Err->message;
    EXPECT_EQ(*loaded.State, st);
    EXPECT_EQ(loaded.Judgment, st.PendingSemanticJudgment);

    state blankID;
    blankID.SessionID = "  ";
    // A whitespace-only session ID and a null pointer both return success without writing, so the
    // listing still shows one file.
    EXPECT_TRUE(persistState(root, &blankID));
    EXPECT_TRUE(persistState(root, nullptr));
    EXPECT_EQ(testing::listTree(root), "s1-state.json\n");

    testing::writeText(dir.file("file"), "");
    // This path runs through a regular file, so directory creation fails, and the error starts
    // with that step's prefix.
    auto blocked = persistState(dir.file("file/root"), &st);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message.rfind("create persisted state directory: ", 0), 0u);
}

TEST(StateFile, JudgmentOnlyWithARootTurn) {
    TempDir dir;
    state st = fullState();
    // A root turn ID of one space counts as no root turn. The state loads, but no judgment comes
    // back even though the state holds a pending one.
    st.CurrentRootTurnID = " ";
    ASSERT_TRUE(persistState(dir.path, &st));
    loadedSession loaded = loadSessionStateAndJudgment(dir.path, "s1");
    ASSERT_FALSE(loaded.Err);
    EXPECT_TRUE(loaded.State);
    EXPECT_FALSE(loaded.Judgment);
}

// What the dispatcher's loader hands back when something cannot be read: an
// unloadable state file gives no state (the event starts a new one), but a
// state that loaded is kept even when the audit log behind the judgment is
// unreadable, so the session's turn count and review budget survive.
TEST(StateFile, LoaderKeepsALoadedStateWhateverTheJudgmentGives) {
    enum class Err { None, Exact, Any };  // Any: the audit reader's own, if it reports one
    // In these rows, a failed state load gives no state and an error with a set start. A state
    // without a root turn ignores the broken audit log, and a state with a root turn is kept while
    // any audit log error is passed on.
    struct Case {
        const char* name;
        const char* stateText;  // nullptr: no state file
        // When true, a directory sits where the audit log goes, so reading it fails.
        bool auditLogIsFolder;
        bool wantState;
        Err err;
        const char* errorPrefix;
    } cases[] = {
        {"no state file", nullptr, false, false, Err::None, ""},
        {"blank state file", " \n", false, false, Err::Exact, "read persisted state: state file was empty"},
        {"unparsable state file", "{", false, false, Err::Exact, "parse persisted state: "},
        {"state without a root turn", R"({"session_id":"s1","user_prompt_index":3})", true, true, Err::None, ""},
        {"state with a root turn, unreadable audit log",
         R"({"session_id":"s1","user_prompt_index":3,"current_root_turn_id":"turn-00003"})", true, true, Err::Any,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.stateText != nullptr) testing::writeText(statePath(dir.path, "s1"), c.stateText);
        if (c.auditLogIsFolder) {
            // Creating a child one level down turns the audit log path itself into a directory.
            ASSERT_TRUE(fs::makeDirectories(auditLogPathForTurn(dir.path, "s1") + "/x"));
        }
        loadedSession loaded = loadSessionStateAndJudgment(dir.path, "s1");
        ASSERT_EQ(loaded.State.has_value(), c.wantState);
        if (c.wantState) {
            EXPECT_EQ(loaded.State->UserPromptIndex, 3);
        }
        if (c.err == Err::None) {
            EXPECT_FALSE(loaded.Err);
        }
        if (c.err == Err::Exact) {
            ASSERT_TRUE(loaded.Err);
            // The row's text is matched as a prefix. This covers both the complete blank-file
            // message and the parse error, which carries detail after its prefix.
            EXPECT_EQ(loaded.Err->message.rfind(c.errorPrefix, 0), 0u) << loaded.Err->message;
        }
        // Whenever an error comes back, in any row, no judgment may come with it.
        if (loaded.Err) {
            EXPECT_FALSE(loaded.Judgment) << "no judgment beside an error";
        }
    }
}

// Without the judgment only the state file is read: an audit log that would
// fail the load, or give a judgment, is never opened, and the state comes
// back the same.
TEST(StateFile, LoaderReadsTheAuditLogOnlyForTheJudgment) {
    // The state names a root turn but holds no pending judgment, so any judgment here has to come
    // from the audit log.
    const std::string withTurn = R"({"session_id":"s1","user_prompt_index":2,"current_root_turn_id":"turn-00002"})";
    // This audit log holds a session, a disposition and a reviewed log slice, and only the
    // disposition is checked below.
    const std::string reloadable =
        "## Veskari Audit Judgment\n- Session: `s1`\n- Disposition: `record`\n"
        "### Reviewed Session Log Slice\n- Session Log: `log`\n- First Sequence: `1`\n- Last Sequence: `1`\n";
    // With withJudgment false, the unreadable log gives no error and the readable one gives no
    // judgment, which shows the log is not opened at all.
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
        testing::writeText(statePath(dir.path, "s1"), withTurn);
        const std::string audit = auditLogPathForTurn(dir.path, "s1");
        if (c.auditLogIsFolder) {
            ASSERT_TRUE(fs::makeDirectories(audit));
        } else {
            testing::writeText(audit, reloadable);
        }
        loadedSession loaded = loadSessionStateAndJudgment(dir.path, "s1", c.withJudgment);
        ASSERT_TRUE(loaded.State);
        // In every row the state equals the parse of the file text, so the audit log never alters
        // it.
        EXPECT_EQ(*loaded.State, *parseState(withTurn));
        EXPECT_EQ(loaded.Err.has_value(), c.wantErr);
        ASSERT_EQ(loaded.Judgment.has_value(), c.wantDisposition != nullptr);
        if (c.wantDisposition != nullptr) {
            EXPECT_EQ(loaded.Judgment->Disposition, c.wantDisposition);
        }
    }
}

TEST(StateFile, NewStateFromEvent) {
    // The event is built directly as a JSON object. The session ID and cwd keep their spaces, and
    // the timestamp string is copied unchecked into both times.
    auto event = json::Value::makeObject({{"session_id", json::Value::fromString(" s ")},
                                          {"cwd", json::Value::fromString(" /w ")},
                                          {"timestamp", json::Value::fromString("not a time")}});
    state st = newState(event);
    EXPECT_EQ(st.SessionID, " s ");
    EXPECT_EQ(st.CWD, " /w ");
    EXPECT_EQ(st.StartedAt, "not a time");
    EXPECT_EQ(st.LastEventAt, "not a time");
    EXPECT_FALSE(st.MidSessionJoin);

    // A numeric timestamp is not copied. The test only checks that StartedAt ends in Z and has at
    // least 20 characters.
    state stamped = newState(json::Value::makeObject({{"timestamp", json::Value::fromNumber(5)}}));
    EXPECT_EQ(stamped.StartedAt.back(), 'Z');
    EXPECT_EQ(stamped.StartedAt.size() >= 20, true);
}

TEST(RootTurns, Ids) {
    // IDs are padded to five digits, indexes below 1 give turn-00001, and wider numbers keep all
    // their digits.
    EXPECT_EQ(rootTurnIDForPromptIndex(0), "turn-00001");
    EXPECT_EQ(rootTurnIDForPromptIndex(-3), "turn-00001");
    EXPECT_EQ(rootTurnIDForPromptIndex(42), "turn-00042");
    EXPECT_EQ(rootTurnIDForPromptIndex(100000), "turn-100000");
}

TEST(RootTurns, PromptsAndOtherEvents) {
    state st = fullState();
    // With no current turn and index 0, ensureCurrentRootTurn opens turn 1 and raises the index to
    // 1. It marks the turn as having no prompt, clears per-turn fields such as TurnEvidence, and
    // leaves session-wide fields alone.
    st.CurrentRootTurnID.clear();
    st.UserPromptIndex = 0;
    ensureCurrentRootTurn(&st);
    EXPECT_EQ(st.CurrentRootTurnID, "turn-00001");
    EXPECT_EQ(st.UserPromptIndex, 1);
    EXPECT_FALSE(st.CurrentRootTurnHasPrompt);
    EXPECT_FALSE(st.TurnEvidence) << "per-turn fields are cleared";
    EXPECT_EQ(st.ReviewsSpentThisSession, 2) << "session fields stay";
    EXPECT_EQ(st.DebugTranscriptPath, "/t.jsonl");

    // A tool event opened the turn; the prompt adopts it with its evidence.
    st.TurnEvidence = sessionTurnEvidence{};
    st.TurnEvidence->UserRequest = "kept";
    st.FinalizedForTurn = true;
    // The current turn has no prompt yet, so the prompt adopts it. The ID and evidence stay,
    // CurrentRootTurnHasPrompt becomes true and FinalizedForTurn is reset.
    noteUserPromptSubmitted(&st);
    EXPECT_EQ(st.CurrentRootTurnID, "turn-00001");
    EXPECT_TRUE(st.CurrentRootTurnHasPrompt);
    EXPECT_FALSE(st.FinalizedForTurn);
    ASSERT_TRUE(st.TurnEvidence);

    // This turn already has a prompt, so the next prompt moves on to turn-00002 and drops the old
    // evidence. ensureCurrentRootTurn then leaves that existing turn as it is.
    noteUserPromptSubmitted(&st);
    EXPECT_EQ(st.CurrentRootTurnID, "turn-00002");
    EXPECT_FALSE(st.TurnEvidence);
    ensureCurrentRootTurn(&st);
    EXPECT_EQ(st.CurrentRootTurnID, "turn-00002");

    state fresh;
    // A prompt index with no turn ID does not carry on from 7, and the first prompt gives
    // turn-00001.
    fresh.UserPromptIndex = 7;
    noteUserPromptSubmitted(&fresh);
    EXPECT_EQ(fresh.CurrentRootTurnID, "turn-00001") << "no turn id: the count starts again";
    // Null pointers are accepted, and the test only needs these calls to return.
    ensureCurrentRootTurn(nullptr);
    noteUserPromptSubmitted(nullptr);
}

TEST(RootTurns, StopReviewMutators) {
    state st;
    // After one request the limit already reports as reached. A second call still counts, bringing
    // the count to 2 and recording the latest time with the fixed reason stop-review-request.
    noteStopReviewRequest(st, "t1");
    EXPECT_TRUE(stopReviewRequestLimitReached(st));
    noteStopReviewRequest(st, "t2");
    EXPECT_EQ(st.StopBlocksIssuedForTurn, 2);
    EXPECT_EQ(st.StopReviewLastRequestReason, "stop-review-request");
    EXPECT_EQ(st.StopReviewLastRequestedAt, "t2");

    // Rollback takes one off the count, clears the reservation and the last reason, and stores the
    // abort reason. On a count of 0 the count stays at 0.
    rollbackStopReviewRequest(st, "r");
    EXPECT_EQ(st.StopBlocksIssuedForTurn, 1);
    EXPECT_FALSE(st.ReviewRequestReservedForTurn);
    EXPECT_EQ(st.StopReviewLastRequestReason, "");
    EXPECT_EQ(st.StopReviewAbortReason, "r");
    state zero;
    rollbackStopReviewRequest(zero, "r");
    EXPECT_EQ(zero.StopBlocksIssuedForTurn, 0);

    // Skipping finalizes the turn and ends any review in progress. A limit drop records its
    // reason, and the turn stays finalized.
    noteStopReviewSkipped(st, "skip");
    EXPECT_TRUE(st.FinalizedForTurn);
    EXPECT_FALSE(st.ReviewInProgress);
    noteStopReviewLimitDrop(st, "drop");
    EXPECT_EQ(st.StopReviewAbortReason, "drop");
    EXPECT_TRUE(st.FinalizedForTurn);
}

TEST(Clones, CopiesShareNothing) {
    // Changing a nested vector and an optional score in the copy leaves the original equal to a
    // fresh fullState, so the clone shares no nested data.
    std::optional<state> original = fullState();
    std::optional<state> copy = cloneState(original);
    copy->TurnEvidence->RobotLogic.push_back("more");
    copy->PendingSemanticJudgment->PotentialLessons[0].EvaluationScores->EdgeScore = 99;
    EXPECT_EQ(*original, fullState());
    // Empty optionals clone to empty optionals.
    EXPECT_FALSE(cloneState(std::nullopt));
    EXPECT_FALSE(cloneJudgment(std::nullopt));
    // The cloned scores keep a present false rather than turning it into an absent value.
    EXPECT_EQ(cloneLessonEvaluationScores(original->PendingSemanticJudgment->PotentialLessons[0].EvaluationScores)
                  ->HardFail,
              std::optional<bool>(false));
}

}  // namespace
}  // namespace tarnwell
