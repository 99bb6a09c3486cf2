#include <gtest/gtest.h>

#include "store/fs.h"
#include "store/paths.h"
#include "store/state_file.h"
#include "support/state_fixture.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::fullState;
using support::TempDir;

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
    std::string first = marshalState(fullState());
    auto parsed = parseState(first);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, fullState());
    EXPECT_EQ(marshalState(*parsed), first);
}

TEST(StateJson, ReadRules) {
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
    TempDir dir;
    auto none = loadPersistedState(dir.path, "s1");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    support::writeText(statePath(dir.path, "s1"), "  \n");
    auto blank = loadPersistedState(dir.path, "s1");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message, "read persisted state: state file was empty");

    support::writeText(statePath(dir.path, "s1"), "null");
    auto nul = loadPersistedState(dir.path, "s1");
    ASSERT_TRUE(nul && *nul);
    EXPECT_EQ((*nul)->SessionID, "s1");

    support::writeText(statePath(dir.path, "s1"), R"({"session_id":"","user_prompt_index":"x"})");
    auto bad = loadPersistedState(dir.path, "s1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message.rfind("parse persisted state: ", 0), 0u);

    support::writeText(statePath(dir.path, "s1"), R"({"session_id":" "})");
    auto spaced = loadPersistedState(dir.path, "s1");
    EXPECT_EQ((*spaced)->SessionID, " ") << "blanks count as content";

    ASSERT_TRUE(fs::makeDirectories(statePath(dir.path, "s2")));
    auto unreadable = loadPersistedState(dir.path, "s2");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message.rfind("read persisted state: ", 0), 0u);
}

TEST(StateFile, PersistWritesTheMarshalledState) {
    TempDir dir;
    std::string root = dir.file("deep/root");
    state st = fullState();
    ASSERT_TRUE(persistState(root, st));
    EXPECT_EQ(support::readText(statePath(root, "s1")), marshalState(st));
    EXPECT_EQ(support::listTree(root), "s1-state.json\n");

    state blankID;
    blankID.SessionID = "  ";
    EXPECT_TRUE(persistState(root, blankID));
    EXPECT_EQ(support::listTree(root), "s1-state.json\n");

    support::writeText(dir.file("file"), "");
    auto blocked = persistState(dir.file("file/root"), st);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message.rfind("create persisted state directory: ", 0), 0u);
}

TEST(StateFile, NewStateFromEvent) {
    auto event = json::Value::makeObject({{"session_id", json::Value::fromString(" s ")},
                                          {"cwd", json::Value::fromString(" /w ")},
                                          {"timestamp", json::Value::fromString("not a time")}});
    state st = newState(event);
    EXPECT_EQ(st.SessionID, " s ");
    EXPECT_EQ(st.CWD, " /w ");
    EXPECT_EQ(st.StartedAt, "not a time");
    EXPECT_EQ(st.LastEventAt, "not a time");
    EXPECT_FALSE(st.MidSessionJoin);

    state stamped = newState(json::Value::makeObject({{"timestamp", json::Value::fromNumber(5)}}));
    EXPECT_EQ(stamped.StartedAt.back(), 'Z');
    EXPECT_EQ(stamped.StartedAt.size() >= 20, true);
}

}  // namespace
}  // namespace tarnwell
