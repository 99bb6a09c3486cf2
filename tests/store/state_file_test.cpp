/*
 * Tests for the state file's JSON form and for its load, save and creation helpers. marshalState
 * writes a fixed key order with set omission rules, and parseState reads that text back.
 * loadPersistedState and persistState move a state to and from the per-session path that statePath
 * gives. Each file test works in its own TempDir. The JSON tests build a State in memory, either
 * from scratch or from the shared populatedState fixture.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "os/fs.h"
#include "store/paths.h"
#include "store/state_file.h"
#include "support/state_fixture.h"
#include "support/temp_dir.h"
#include "support/events.h"

namespace tarnwell {
namespace {

using support::populatedState;
using support::TempDir;

// Only three fields are set. The four string fields session_id, cwd, started_at and last_event_at
// are still written when empty, and every other field is left out. The output uses two-space
// indents and ends with a newline.
TEST(StateJson, MinimalFormIsExact) {
    State st;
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
    // The shared state, but with one lesson whose scores hold a false, a 0
    // and an entry without a percent, a signal without evidence, and the
    // scope's last flag off.
    State st = populatedState();
    st.TurnEvidence->UserRequest = "fix <the> bug & test";
    Judgment& j = *st.PendingSemanticJudgment;
    LessonEvaluationScores scores;
    scores.HardFail = false;
    scores.EdgeScore = 0;
    // This score entry has no percent, so score_percent must not appear anywhere in the output.
    scores.ScoreEntries = {{"clarity", 3, std::nullopt}};
    j.PotentialLessons = {{"lesson", "", "", "selected", scores}};
    j.SemanticEvaluation->Signals = {{"label", ""}};
    j.ReviewedEvidenceScope->UnavoidablePostBoundaryEvidenceExcluded = false;
    std::string text = marshalState(st);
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
    std::string first = marshalState(populatedState());
    // Parsing the written text gives a State equal to the fixture, and writing that again gives
    // the same bytes, so neither side loses or reorders anything.
    auto parsed = parseState(first);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, populatedState());
    EXPECT_EQ(marshalState(*parsed), first);
}

TEST(StateJson, ReadRules) {
    // Each text is paired with whether parseState should accept it. Unknown keys are skipped and
    // key names match without regard to case. A string or a fractional number for an integer field
    // fails, type errors inside nested records fail too, a top-level array fails, and a literal
    // null is accepted.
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
    // Keys in other letter cases still fill their fields, so SESSION_ID sets SessionID.
    auto folded = parseState(R"({"SESSION_ID":"a","User_Prompt_Index":2})");
    EXPECT_EQ(folded->SessionID, "a");
    EXPECT_EQ(folded->UserPromptIndex, 2);
}

// What a load gives for each kind of file: nothing for no file, a state
// (its session ID shown) or an error, exact or by its prefix.
TEST(StateFile, LoadCases) {
    struct Case {
        const char* what;
        std::optional<std::string> text;       // none: no file
        bool folder;                           // a folder where the file goes
        std::string error;                     // exact error; empty: none expected
        std::string errorPrefix;               // the error starts with it; empty: none expected
        std::optional<std::string> sessionID;  // none: no state expected
    } cases[] = {
        {"no file", std::nullopt, false, "", "", std::nullopt},
        // The bootstrap's empty file, before the session's first save.
        {"empty file", "", false, "", "", std::nullopt},
        {"blank file", "  \n", false, "", "", std::nullopt},
        {"null", "null", false, "", "", "s1"},
        {"a field of the wrong type", R"({"session_id":"","user_prompt_index":"x"})", false, "",
         "parse persisted state: ", std::nullopt},
        {"blanks count as content", R"({"session_id":" "})", false, "", "", " "},
        {"a folder", std::nullopt, true, "", "read persisted state: ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh TempDir for each case keeps one case's file out of the next.
        TempDir dir;
        // An empty optional writes no file at all, which is not the same as writing an empty
        // string.
        if (c.text) support::writeText(statePath(dir.path, "s1"), *c.text);
        if (c.folder) {
            // A directory at the state file's path makes the read itself fail, so the error has
            // the read prefix rather than the parse one.
            ASSERT_TRUE(fs::makeDirectories(statePath(dir.path, "s1")));
        }
        auto got = loadPersistedState(dir.path, "s1");
        if (!c.error.empty() || !c.errorPrefix.empty()) {
            ASSERT_FALSE(got);
            if (!c.error.empty()) {
                EXPECT_EQ(got.error().message, c.error);
            }
            if (!c.errorPrefix.empty()) {
                // rfind from position 0 only matches at the start, so a result of 0 means the
                // message begins with the prefix.
                EXPECT_EQ(got.error().message.rfind(c.errorPrefix, 0), 0u);
            }
            continue;
        }
        ASSERT_TRUE(got);
        if (!c.sessionID) {
            // The load succeeded but gave no state, which is the result for the missing, empty and
            // blank file cases.
            EXPECT_FALSE(*got);
            continue;
        }
        ASSERT_TRUE(*got);
        EXPECT_EQ((*got)->SessionID, *c.sessionID);
    }
}

TEST(StateFile, PersistWritesTheMarshalledState) {
    TempDir dir;
    // The root sits two levels below the temp dir and does not exist yet, so persistState has to
    // create both directories.
    std::string root = dir.file("deep/root");
    State st = populatedState();
    ASSERT_TRUE(persistState(root, st));
    EXPECT_EQ(support::readText(statePath(root, "s1")), marshalState(st));
    // Only the state file ends up under the root, with no other file left beside it.
    EXPECT_EQ(support::listTree(root), "s1-state.json\n");

    State blankID;
    blankID.SessionID = "  ";
    // A whitespace-only session ID reports success but writes nothing, and the listing stays the
    // same.
    EXPECT_TRUE(persistState(root, blankID));
    EXPECT_EQ(support::listTree(root), "s1-state.json\n");

    support::writeText(dir.file("file"), "");
    // This path runs through a regular file, so the directory cannot be created, and the error
    // carries that step's prefix.
    auto blocked = persistState(dir.file("file/root"), st);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message.rfind("create persisted state directory: ", 0), 0u);
}

TEST(StateFile, NewStateFromEvent) {
    // The session ID and cwd keep their spaces, and the timestamp string is copied unchecked into
    // both StartedAt and LastEventAt.
    State st = newState(support::eventOf(R"({"session_id":" s ","cwd":" /w ","timestamp":"not a time"})"));
    EXPECT_EQ(st.SessionID, " s ");
    EXPECT_EQ(st.CWD, " /w ");
    EXPECT_EQ(st.StartedAt, "not a time");
    EXPECT_EQ(st.LastEventAt, "not a time");
    EXPECT_FALSE(st.MidSessionJoin);

    // A numeric timestamp is not copied. The test only checks that StartedAt ends in Z and has at
    // least 20 characters, the length of a seconds-precision UTC stamp.
    State stamped = newState(support::eventOf(R"({"timestamp":5})"));
    EXPECT_EQ(stamped.StartedAt.back(), 'Z');
    EXPECT_EQ(stamped.StartedAt.size() >= 20, true);
}

}  // namespace
}  // namespace tarnwell
