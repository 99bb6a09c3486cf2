/*
 * Tests buildDebugDerivedReviewSummary, which combines an optional transcript capture with one
 * hook capture into a review summary. The summary gathers requests and responses, reasoning, tool
 * executions, loop signals, subagent events and file path hints. Tool requests, starts,
 * completions and hooks are merged into one execution by call id, or by name and arguments when
 * there is no id. Also checked are how deep the path-hint walk goes and which tool names count as
 * writes.
 */
#include <gtest/gtest.h>

#include "support/test_helpers.h"

#include "evidence/review_summary.h"
#include "json/reader.h"
#include "json/writer.h"
#include "support/events.h"

namespace tarnwell {
namespace {

using support::captureOf;
// Binds parse to support::parseOrFail, so the tests below can parse fixtures in one call.
json::Value (&parse)(std::string_view) = support::parseOrFail;

// Builds the hook capture through buildDebugHookCapture, the same reader that real hook events go
// through.
HookCapture hookOf(std::string_view eventJson) { return buildDebugHookCapture(support::eventOf(eventJson)); }

// There is no summary when nothing reviewable is found: a Stop without stop_hook_active, or a
// transcript with only a turn start and a PreCompact hook.
TEST(ReviewSummary, IsAbsentWhenTheEventAddsNothing) {
    EXPECT_FALSE(buildDebugDerivedReviewSummary(nullptr, hookOf(R"({"hook_event_name":"Stop"})")));
    TranscriptCapture turnOnly = captureOf({R"({"type":"assistant.turn_start","id":"t","data":{"turnId":"1"}})"});
    EXPECT_FALSE(buildDebugDerivedReviewSummary(&turnOnly, hookOf(R"({"hook_event_name":"PreCompact"})")));
}

// A true stop_hook_active becomes a loop-risk signal that names the event. SubagentStop also
// records a subagent event with the flag, while a plain Stop records no subagent event.
TEST(ReviewSummary, HookFlagsBecomeLoopSignalsAndSubagentEvents) {
    auto stop = buildDebugDerivedReviewSummary(nullptr, hookOf(R"({"hook_event_name":"Stop","stop_hook_active":true})"));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->LoopRiskSignals, std::vector<std::string>{"Stop reported stop_hook_active=true"});
    EXPECT_TRUE(stop->SubagentEvents.empty());

    auto sub = buildDebugDerivedReviewSummary(
        nullptr, hookOf(R"({"hook_event_name":"SubagentStop","agent_id":"a1","agent_type":"Explore","stop_hook_active":true})"));
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->SubagentEvents.size(), 1u);
    EXPECT_EQ(sub->SubagentEvents[0].Event, "stop");
    EXPECT_EQ(sub->SubagentEvents[0].StopHookActive, std::optional<bool>(true));
    EXPECT_EQ(sub->LoopRiskSignals, std::vector<std::string>{"SubagentStop reported stop_hook_active=true"});
}

// Non-blank messages are kept untrimmed, and blank ones are dropped, so a2's blank content leaves
// "A" as the final message. reasoningText comes first and the other reasoning fields follow in key
// order (a before z). Two requested calls that never complete are both counted as failed or
// incomplete.
TEST(ReviewSummary, GathersMessagesAndReasoningInOrder) {
    TranscriptCapture c = captureOf({
        R"({"type":"user.message","id":"u1","data":{"content":"  first  "}})",
        R"({"type":"user.message","id":"u2","data":{"content":"   "}})",
        R"({"type":"assistant.message","id":"a1","data":{"content":"A","reasoningText":"r","zReasoning":"b","aReasoning":"a"}})",
        R"({"type":"assistant.message","id":"a2","data":{"content":"  ","toolRequests":[{"toolCallId":"c1","name":"x"},{"toolCallId":"c2","name":"y"}]}})",
    });
    auto s = buildDebugDerivedReviewSummary(&c, hookOf(R"({"hook_event_name":"PreCompact"})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->UserRequests, std::vector<std::string>{"  first  "});
    EXPECT_EQ(s->AssistantResponses, std::vector<std::string>{"A"});
    EXPECT_EQ(s->FinalObservableAssistantMessage, "A");
    EXPECT_EQ(s->ReasoningText, (std::vector<std::string>{"r", "a", "b"}));
    ASSERT_EQ(s->ToolExecutions.size(), 2u);
    EXPECT_TRUE(s->ToolExecutions[0].Requested && s->ToolExecutions[1].Requested);
    EXPECT_EQ(s->FailedOrIncompleteTools.size(), 2u);
}

// The padded id " c1 " matches "c1", and the request's name and arguments win over the start's.
// The last completion has no success flag or error, so it clears both. Its blank result does not
// replace the earlier one, whose newline became a space. A completed call without a success flag
// is not listed as failed.
TEST(ReviewSummary, MergesRequestsStartsCompletionsAndTheHook) {
    TranscriptCapture c = captureOf({
        R"({"type":"assistant.message","id":"a","data":{"toolRequests":[{"toolCallId":" c1 ","name":"read_file","arguments":{"filePath":"/r"}}]}})",
        R"({"type":"tool.execution_start","id":"s","data":{"toolCallId":"c1","toolName":"other","arguments":{"filePath":"/ignored"}}})",
        R"({"type":"tool.execution_complete","id":"d1","data":{"toolCallId":"c1","success":false,"error":"boom","result":"line1\nline2"}})",
        R"({"type":"tool.execution_complete","id":"d2","data":{"toolCallId":"c1","result":"  "}})",
    });
    auto s = buildDebugDerivedReviewSummary(&c, hookOf(R"({"hook_event_name":"PreCompact"})"));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->ToolExecutions.size(), 1u);
    const ToolExecutionSummary& e = s->ToolExecutions[0];
    EXPECT_EQ(e.ToolCallID, "c1");
    EXPECT_EQ(e.Name, "read_file");
    EXPECT_TRUE(e.Requested && e.Started && e.Completed);
    EXPECT_EQ(e.Success, std::nullopt);  // the last completion carried none
    EXPECT_EQ(e.Error, "");              // nor an error
    EXPECT_EQ(e.Result, "line1 line2");  // a blank result does not replace it
    EXPECT_EQ(json::toCompactJson(e.Arguments), R"({"filePath":"/r"})");
    EXPECT_TRUE(s->FailedOrIncompleteTools.empty());

    // A hook for a call the transcript has not shown.
    auto hooked = buildDebugDerivedReviewSummary(
        nullptr, hookOf(R"({"hook_event_name":"PostToolUse","tool_name":"run","tool_use_id":"h1","tool_input":{"cmd":"ls"},"tool_response":{"out":"ok"}})"));
    // With no transcript, a PostToolUse hook alone produces a completed execution. Its Success
    // stays empty and its Result is the compact JSON of the response.
    ASSERT_TRUE(hooked);
    ASSERT_EQ(hooked->ToolExecutions.size(), 1u);
    EXPECT_TRUE(hooked->ToolExecutions[0].Completed);
    EXPECT_FALSE(hooked->ToolExecutions[0].Success);
    EXPECT_EQ(hooked->ToolExecutions[0].Result, R"({"out":"ok"})");
    EXPECT_EQ(hooked->ToolExecutions[0].Name, "run");
    EXPECT_TRUE(hooked->FailedOrIncompleteTools.empty());
}

// The two identical id-less grep requests share one open execution, and the q:"y" request opens a
// second. With the started "real" call, that makes three executions. The id-less view hook then
// marks "real" as Requested.
TEST(ReviewSummary, CallsWithoutIdsShareAnOpenExecutionWithTheSameNameAndArguments) {
    TranscriptCapture c = captureOf({
        R"({"type":"assistant.message","id":"a","data":{"toolRequests":[{"name":"grep","arguments":{"q":"x"}},{"name":"grep","arguments":{"q":"x"}},{"name":"grep","arguments":{"q":"y"}}]}})",
        R"({"type":"tool.execution_start","id":"s","data":{"toolCallId":"real","toolName":"view","arguments":{"p":1}}})",
    });
    // The id-less hook joins the open execution that has a call id.
    auto s = buildDebugDerivedReviewSummary(
        &c, hookOf(R"({"hook_event_name":"PreToolUse","tool_name":"view","tool_input":{"p":1}})"));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->ToolExecutions.size(), 3u);
    EXPECT_EQ(s->ToolExecutions[0].ToolCallID, "");
    EXPECT_EQ(json::toCompactJson(s->ToolExecutions[1].Arguments), R"({"q":"y"})");
    EXPECT_EQ(s->ToolExecutions[2].ToolCallID, "real");
    EXPECT_TRUE(s->ToolExecutions[2].Requested);

    // A request matching only a completed execution opens a new one.
    TranscriptCapture done = captureOf({
        R"({"type":"tool.execution_complete","id":"d","data":{"toolCallId":"tool-1","success":true}})",
        R"({"type":"assistant.message","id":"a","data":{"toolRequests":[{"name":"","arguments":null}]}})",
    });
    auto again = buildDebugDerivedReviewSummary(&done, hookOf(R"({"hook_event_name":"PreCompact"})"));
    ASSERT_TRUE(again);
    // The completed tool-1 execution stays as it was, so the empty request opens a second
    // execution that is requested but not completed.
    ASSERT_EQ(again->ToolExecutions.size(), 2u);
    EXPECT_TRUE(again->ToolExecutions[1].Requested);
    EXPECT_FALSE(again->ToolExecutions[1].Completed);
}

TEST(ReviewSummary, HarvestsPathHintsIntoWritesAndReferences) {
    // Runs a PreToolUse hook with no transcript and returns the two hint lists; s is dereferenced
    // without a check, so every row must produce a summary.
    auto hintsFor = [](std::string_view tool, std::string_view input) {
        std::string event = R"({"hook_event_name":"PreToolUse","tool_use_id":"c","tool_name":")";
        event.append(tool).append(R"(","tool_input":)").append(input).append("}");
        auto s = buildDebugDerivedReviewSummary(nullptr, buildDebugHookCapture(support::eventOf(event)));
        return std::make_pair(s->DurableWritesOrChangedFiles, s->UsefulReferences);
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(hintsFor("create_file", R"({"filePath":"  /ws/a.cpp  "})"), std::make_pair(List{"/ws/a.cpp"}, List{}));
    EXPECT_EQ(hintsFor("read_file", R"({"filePath":"/ws/a.cpp"})"), std::make_pair(List{}, List{"/ws/a.cpp"}));
    // Only some keys are harvested. oldString, newString and Content are skipped even though they
    // contain slashes, while "path" is taken even without a slash.
    EXPECT_EQ(hintsFor("replace_string_in_file", R"({"oldString":"/x","newString":"/y","path":"p","Content":"/z"})"),
              std::make_pair(List{"p"}, List{}));
    // For a value with no path key, only strings containing "/" count, whether they are inside
    // arrays or at the top level.
    EXPECT_EQ(hintsFor("read_file", R"({"query":"no slash","items":["a/b","c"]})"), std::make_pair(List{}, List{"a/b"}));
    EXPECT_EQ(hintsFor("read_file", R"("top/level text")"), std::make_pair(List{}, List{"top/level text"}));
    EXPECT_EQ(hintsFor("read_file", R"("top level")"), std::make_pair(List{}, List{}));
}

// A null root adds nothing. A value reached through five keys is collected, while one that is a
// sixth level down, an array item under five keys, is not.
TEST(ReviewSummary, PathWalkStopsBelowFiveLevels) {
    std::set<std::string> hints;
    collectVisiblePathHints(nullptr, hints);
    json::Value five = parse(R"({"a":{"b":{"c":{"d":{"path":"five"}}}}})");
    collectVisiblePathHints(&five, hints);
    json::Value six = parse(R"({"a":{"b":{"c":{"d":{"e":["six/deep"]}}}}})");
    collectVisiblePathHints(&six, hints);
    EXPECT_EQ(hints, std::set<std::string>{"five"});
}

// The table shows that names are trimmed and case-folded (" Apply_Patch "). It also shows that
// having create, edit or write somewhere in the name is not enough on its own: create_task,
// preview_edit and read_and_write are not writes.
TEST(ReviewSummary, ClassifiesWriteLikeToolNames) {
    struct Case {
        const char* name;
        bool write;
    } cases[] = {
        {"WriteFile", true},        {"delete_dir", true},       {"edit_notebook_file", true}, {" Apply_Patch ", true},
        {"create_task", false},     {"preview_edit", false},    {"read_and_write", false},    {"", false},
        {"run_in_terminal", false}, {"vscode_renameSymbol", true},
    };
    for (const Case& c : cases) EXPECT_EQ(toolLikelyProducesDurableWrite(c.name), c.write) << c.name;
}

}  // namespace
}  // namespace tarnwell
