/*
 * Tests absorbSessionTurnEvidence, which folds one hook event and an optional TranscriptCapture
 * into the SessionTurnEvidence held on State. Its helpers for trimmed unique lists, transcript
 * status words and evidence gap texts are tested too. Each test absorbs a sequence of events into
 * one State, so later expectations depend on what earlier calls stored. absorb wraps transcript
 * lines in a capture with status "extracted", and ev reads the evidence, which must already exist.
 */
#include <gtest/gtest.h>

#include "support/test_helpers.h"

#include "base/text.h"
#include "evidence/turn_evidence.h"
#include "json/reader.h"
#include "model/state.h"
#include "store/state_file.h"
#include "support/events.h"

namespace tarnwell {
namespace {

using support::captureOf;
json::Value (&parse)(std::string_view) = support::parseOrFail;

// Absorbs one event with the given transcript lines.
void absorb(State& st, std::string_view event, std::initializer_list<std::string_view> lines = {}) {
    // An empty line list still yields a capture with a status, unlike the null capture some tests
    // pass directly.
    TranscriptCapture c = captureOf(lines, "extracted");
    absorbSessionTurnEvidence(st, support::eventOf(event), &c);
}

// Dereferences without a check, so it is only valid after some absorb has created TurnEvidence.
const SessionTurnEvidence& ev(const State& st) { return *st.TurnEvidence; }

TEST(TurnEvidence, IsCreatedByTheFirstAbsorbedEvent) {
    State st;
    // With no capture at all, the first event still creates an evidence record equal to the
    // default. The next absorb, with a capture, then sets the status word.
    absorbSessionTurnEvidence(st, support::eventOf(R"({"hook_event_name":"PreCompact"})"), nullptr);
    ASSERT_TRUE(st.TurnEvidence);
    EXPECT_EQ(*st.TurnEvidence, SessionTurnEvidence{});
    absorb(st, R"({"hook_event_name":"PreCompact"})");
    EXPECT_EQ(ev(st).TranscriptStatus, "extracted");
}

TEST(TurnEvidence, UserRequestAndModel) {
    State st;
    absorb(st, R"({"hook_event_name":"UserPromptSubmit","prompt":"  fix it  ","model":" gpt "})");
    // The hook prompt is stored as given, while the model is trimmed.
    EXPECT_EQ(ev(st).UserRequest, "  fix it  ");
    EXPECT_EQ(ev(st).Model, "gpt");
    absorb(st, R"({"hook_event_name":"UserPromptSubmit","prompt":"ignored","model":"   "})",
           {R"({"type":"user.message","id":"u","data":{"content":"  from transcript  "}})"});
    // A user message in the transcript, trimmed, replaces the hook prompt. A blank model keeps the
    // earlier one, and so does a non-string model below.
    EXPECT_EQ(ev(st).UserRequest, "from transcript");
    EXPECT_EQ(ev(st).Model, "gpt");
    absorb(st, R"({"hook_event_name":"PreCompact","model":5})");
    EXPECT_EQ(ev(st).Model, "gpt");
}

TEST(TurnEvidence, VisibleOutputAndReasoningLists) {
    State st;
    absorb(st, R"({"hook_event_name":"PreCompact"})",
           {R"({"type":"assistant.message","id":"a1","data":{"content":" A ","reasoningText":"a"}})",
            R"({"type":"assistant.message","id":"a2","data":{"reasoningText":"a "}})",
            R"({"type":"assistant.message","id":"a3","data":{"reasoningText":"b"}})"});
    // The current output keeps its blanks, while the history and the reasoning lists hold trimmed
    // values. That is why "a" and "a " count once.
    EXPECT_EQ(ev(st).AssistantVisibleOutput, " A ");
    EXPECT_EQ(ev(st).AssistantVisibleOutputHistory, std::vector<std::string>{"A"});
    EXPECT_EQ(ev(st).RobotLogic, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ev(st).RobotLogicTrace, (std::vector<std::string>{"a", "b"}));

    st.TurnEvidence->AssistantVisibleOutput = "stale";
    absorb(st, R"({"hook_event_name":"PreCompact"})",
           {R"({"type":"assistant.message","id":"a4","data":{"reasoningText":"b","zReasoning":"c"}})"});
    // Although the new message has no content, the stale output is replaced by the last history
    // entry. The diagnostic reasoning value "c" joins RobotLogic.
    EXPECT_EQ(ev(st).AssistantVisibleOutput, "A");  // the last history entry, trimmed
    EXPECT_EQ(ev(st).RobotLogic, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TurnEvidence, ToolRecordsMergeAndTheTimelineKeepsEachView) {
    State st;
    const char* request =
        R"({"type":"assistant.message","id":"a","data":{"toolRequests":[{"toolCallId":"c1","name":"read_file","arguments":{"filePath":"/r"}}]}})";
    absorb(st, R"({"hook_event_name":"PreCompact"})", {request});
    // An identical view adds no new timeline entry, and the record is merged by toolCallId rather
    // than duplicated.
    absorb(st, R"({"hook_event_name":"PreCompact"})", {request});  // the same view again: one timeline entry
    absorb(st, R"({"hook_event_name":"PreCompact"})",
           {R"({"type":"tool.execution_complete","id":"d","data":{"toolCallId":"c1","success":true,"result":"text"}})"});
    absorb(st, R"({"hook_event_name":"PreCompact"})",
           {R"({"type":"tool.execution_complete","id":"d2","data":{"toolCallId":"c1","success":true}})"});

    // Record fields are id, name, input as compact JSON, result and status. A JSON true success
    // reads as "success".
    const std::vector<SessionToolRecord> records = {{"c1", "read_file", R"({"filePath":"/r"})", "text", "success"}};
    EXPECT_EQ(ev(st).ToolRecords, records);
    const std::vector<SessionToolRecord> timeline = {
        {"c1", "read_file", R"({"filePath":"/r"})", "", "incomplete"},
        {"c1", "", "", "text", "success"},
        {"c1", "", "", "", "success"},
    };
    EXPECT_EQ(ev(st).ToolActivityTimeline, timeline);

    // Seen again only as requested: the status goes back.
    absorb(st, R"({"hook_event_name":"PreCompact"})", {request});
    // A request seen after completion sets the status back to incomplete, but the earlier result
    // is kept.
    EXPECT_EQ(ev(st).ToolRecords[0].Status, "incomplete");
    EXPECT_EQ(ev(st).ToolRecords[0].Result, "text");
}

TEST(TurnEvidence, CallsWithoutIdsMatchAnIncompleteRecordByNameAndInput) {
    State st;
    absorb(st, R"({"hook_event_name":"PreToolUse","tool_name":"run","tool_use_id":"h1","tool_input":{"cmd":"ls"}})");
    absorb(st, R"({"hook_event_name":"PostToolUse","tool_name":"run","tool_input":{"cmd":"ls"},"tool_response":"out"})");
    ASSERT_EQ(ev(st).ToolRecords.size(), 1u);
    // The PostToolUse has no id, so it joins the incomplete PreToolUse record with the same name
    // and input. It fills the result and sets the status to "completed".
    EXPECT_EQ(ev(st).ToolRecords[0], (SessionToolRecord{"h1", "run", R"({"cmd":"ls"})", "out", "completed"}));

    absorb(st, R"({"hook_event_name":"PostToolUse","tool_name":"run","tool_input":{"cmd":"ls"}})");
    absorb(st, R"({"hook_event_name":"PostToolUse","tool_name":"run","tool_input":{"cmd":"ls"}})");
    // The only matching record is already completed, so each later id-less completion adds its own
    // record with an empty id. The timeline holds one PreToolUse view and three PostToolUse views.
    ASSERT_EQ(ev(st).ToolRecords.size(), 3u);  // nothing incomplete to join: new records
    EXPECT_EQ(ev(st).ToolRecords[1], (SessionToolRecord{"", "run", R"({"cmd":"ls"})", "", "completed"}));
    // Id-less views are always appended to the timeline.
    EXPECT_EQ(ev(st).ToolActivityTimeline.size(), 4u);
}

TEST(TurnEvidence, SubagentActivityIsUniqueSortedAndLeavesOutTheReviewAgent) {
    State st;
    absorb(st, R"({"hook_event_name":"SubagentStart","agent_id":"b1","agent_type":"B"})");
    absorb(st, R"({"hook_event_name":"SubagentStart","agent_id":"a1","agent_type":"A"})");
    absorb(st, R"({"hook_event_name":"SubagentStart","agent_id":" b1 ","agent_type":"B"})");
    absorb(st, R"({"hook_event_name":"SubagentStop","agent_id":"a1","agent_type":"A"})");
    absorb(st, R"({"hook_event_name":"SubagentStart","agent_id":"r","agent_type":"veskari SELF learning agent"})");
    // Entries are compared with blanks trimmed and sorted by agent id and then by event. The agent
    // type absorbed last is left out entirely.
    const std::vector<SessionSubagentActivity> want = {{"a1", "A", "start"}, {"a1", "A", "stop"}, {"b1", "B", "start"}};
    EXPECT_EQ(ev(st).SubagentActivity, want);
}

// Values are trimmed before comparing, and existing entries are compared trimmed too, so " a "
// blocks "a". Blank values are skipped, while blank entries already in the target stay and block
// nothing.
TEST(TurnEvidence, TextListsGrowByTrimmedValuesNotYetPresent) {
    using List = std::vector<std::string>;
    struct Case {
        const char* name;
        List target;
        List values;
        List want;
    } cases[] = {
        {"trimmed, blanks skipped, repeats inside the values collapse", {}, {" a ", "a", "", "  ", "b"}, {"a", "b"}},
        {"an entry with blanks around counts as present", {" a "}, {"a", " a"}, {" a "}},
        {"case matters", {"a"}, {"A"}, {"a", "A"}},
        {"a blank entry blocks nothing and stays", {"  "}, {"x"}, {"  ", "x"}},
        {"no values", {"a"}, {}, {"a"}},
    };
    for (Case& c : cases) {
        // Each case owns its target, so the append works on that case's list alone.
        appendUniqueTrimmedStrings(c.target, c.values);
        EXPECT_EQ(c.target, c.want) << c.name;
    }
}

// Many values at once (compared through a set) give the list that adding
// them one at a time (compared in place) gives.
TEST(TurnEvidence, TextListsGrowAlikeByManyValuesOrOneAtATime) {
    std::vector<std::string> target;
    std::vector<std::string> values;
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string(i);
        // Of 60 targets every third has leading blanks. Each target's tab-suffixed copy matches
        // after trimming, and blanks come at i = 0, 7, …, 56. So only the twenty v values are new,
        // each arriving three times.
        target.push_back(i % 3 == 0 ? "  t" + n : "t" + n);
        values.push_back("t" + n + "\t");                     // present already
        values.push_back(" v" + std::to_string(i % 20));      // twenty new ones, each thrice
        if (i % 7 == 0) values.emplace_back(" ");             // blank
    }
    std::vector<std::string> atOnce = target;
    appendUniqueTrimmedStrings(atOnce, values);
    std::vector<std::string> oneByOne = target;
    for (const std::string& v : values) appendUniqueTrimmedStrings(oneByOne, {v});
    EXPECT_EQ(atOnce, oneByOne);
    // 60 targets plus 20 new values gives 80 entries.
    EXPECT_EQ(atOnce.size(), target.size() + 20);
}

// A state file edited by hand, or written by an older program, may hold
// entries with blanks around them; the same values arriving again are not
// added a second time.
TEST(TurnEvidence, StoredEntriesWithBlanksStillCountAsPresent) {
    auto stored = parseState(
        R"({"turn_evidence":{"robot_logic":[" r "],"loop_warnings":["Stop reported stop_hook_active=true "],)"
        R"("subagent_activity":[{"agent_id":" a1 ","agent_type":"A ","event":" start"}]}})");
    ASSERT_TRUE(stored && stored->TurnEvidence);
    // The stored entries carry blanks, yet the trimmed reasoning, warning and subagent values
    // match them and are not added again. RobotLogicTrace starts empty, so it gains the trimmed
    // "r".
    State st = *stored;
    absorb(st, R"({"hook_event_name":"SubagentStart","agent_id":"a1","agent_type":"A"})",
           {R"({"type":"assistant.message","id":"m","data":{"reasoningText":"r"}})"});
    absorb(st, R"({"hook_event_name":"Stop","stop_hook_active":true})");
    EXPECT_EQ(ev(st).RobotLogic, std::vector<std::string>{" r "});
    EXPECT_EQ(ev(st).RobotLogicTrace, std::vector<std::string>{"r"});
    EXPECT_EQ(ev(st).LoopWarnings, std::vector<std::string>{"Stop reported stop_hook_active=true "});
    EXPECT_EQ(ev(st).SubagentActivity, (std::vector<SessionSubagentActivity>{{" a1 ", "A ", " start"}}));
}

TEST(TurnEvidence, TranscriptStatusReasonAndGaps) {
    State st;
    TranscriptCapture missing;
    missing.Status = "missing";
    missing.NoReadReason = " transcript_path did not exist ";
    absorbSessionTurnEvidence(st, support::eventOf(R"({"hook_event_name":"PreCompact"})"), &missing);
    // Missing maps to the status word "unavailable", and the stored reason is trimmed.
    EXPECT_EQ(ev(st).TranscriptStatus, "unavailable");
    EXPECT_EQ(ev(st).TranscriptNoReadReason, "transcript_path did not exist");
    EXPECT_TRUE(ev(st).EvidenceGaps.empty());  // no summary, no gap
    absorbSessionTurnEvidence(st, support::eventOf(R"({"hook_event_name":"Stop","stop_hook_active":true})"), &missing);
    // After the Stop event the gap text is built from the trimmed reason plus a period, and the
    // loop warning is recorded.
    EXPECT_EQ(ev(st).EvidenceGaps,
              std::vector<std::string>{"Transcript evidence was unavailable: transcript_path did not exist."});
    EXPECT_EQ(ev(st).LoopWarnings, std::vector<std::string>{"Stop reported stop_hook_active=true"});

    State other;
    for (int i = 0; i < 2; ++i) {
        TranscriptCapture c = captureOf(
            {R"({"type":"user.message","id":"e1","data":{"content":")" + std::string(5000, 'x') + R"("}})"},
            "cursor_missing");
        // The same capture is absorbed twice, yet each gap text appears once. The 5000-character
        // content triggers the truncation gap at the 4096 limit.
        absorbSessionTurnEvidence(other, support::eventOf(R"({"hook_event_name":"PreCompact"})"), &c);
    }
    const std::vector<std::string> gaps = {
        "Transcript extraction reported cursor_missing, so chronology may be incomplete beyond the retained summary.",
        "One or more retained fields were truncated to the helper text limit of 4096 runes, so long payload details "
        "may be incomplete."};
    EXPECT_EQ(ev(other).EvidenceGaps, gaps);

    // With neither evidence nor capture, the general unavailable gap is the only reason.
    EXPECT_EQ(sessionEvidenceGapReasons(nullptr, nullptr),
              std::vector<std::string>{
                  "Transcript evidence was unavailable, so chronology outside the retained summary may be incomplete."});
    TranscriptCapture oversized;
    oversized.Status = "extracted_with_oversized_events";
    // The oversized status yields its own bounded-summary gap.
    EXPECT_EQ(sessionEvidenceGapReasons(nullptr, &oversized),
              std::vector<std::string>{"Transcript extraction summarized one or more oversized events, so some "
                                       "chronology was retained only as bounded summaries."});
}

TEST(TurnEvidence, LastTranscriptEventIdSkipsBlankIds) {
    State st;
    absorb(st, R"({"hook_event_name":"PreCompact"})",
           {R"({"type":"assistant.turn_start","id":"e1"})", R"({"type":"assistant.turn_start","id":" e2 "})",
            R"({"type":"assistant.turn_start","id":"  "})"});
    // The last id is trimmed and blank ids are skipped, and an absorb with no transcript lines
    // keeps the earlier value.
    EXPECT_EQ(ev(st).LastTranscriptEventID, "e2");
    absorb(st, R"({"hook_event_name":"PreCompact"})");
    EXPECT_EQ(ev(st).LastTranscriptEventID, "e2");
}

TEST(TurnEvidence, StatusWords) {
    struct Case {
        const char* read;
        const char* word;
    } cases[] = {
        {"missing", "unavailable"},   {"unreadable", "unavailable"},
        {"unsupported", "unavailable"}, {"empty", "no_new_events"},
        {"no_new_events", "no_new_events"}, {"cursor_missing", "cursor_missing"},
        {"extracted", "extracted"},   {"event_limit_reached", "event_limit_reached"},
        {"extracted_with_oversized_events", "extracted_with_oversized_events"},
    };
    // Missing, unreadable and unsupported all map to "unavailable", and "empty" maps to
    // "no_new_events". The other read statuses pass through unchanged.
    for (const Case& c : cases) {
        TranscriptCapture capture;
        capture.Status = c.read;
        EXPECT_EQ(sessionTranscriptStatus(&capture), c.word) << c.read;
    }
    // A null capture is read as unavailable.
    EXPECT_EQ(sessionTranscriptStatus(nullptr), "unavailable");
}

}  // namespace
}  // namespace tarnwell
