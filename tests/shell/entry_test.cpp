/*
 * Tests the hook's entry layer: the shapes of an encoded response, the context and escaping of a
 * warning line, and reading a whole event from a stream through runHook. It also checks decoding
 * an event's known keys by their JSON kinds, the bounded payload kept for the debug log, refusing
 * any document that is not an object, and the environment switch for smoke mode. Input comes from
 * tmpfile and output goes to open_memstream, so runHook and logWarning write into memory the tests
 * can compare.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>

#include "json/bounded_value.h"
#include "json/writer.h"
#include "shell/dispatcher.h"
#include "shell/entry.h"
#include "model/response.h"
#include "support/events.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

TEST(Responses, TheFourShapes) {
    EXPECT_EQ(encodeHookResponse(continueResponse()), R"({"continue":true})");
    EXPECT_EQ(encodeHookResponse(continueResponseWithSystemMessage("  rebuild <now>  ")),
              R"({"continue":true,"systemMessage":"rebuild \u003cnow\u003e"})");
    EXPECT_EQ(encodeHookResponse(continueResponseWithSystemMessage(" \n ")), R"({"continue":true})");
    EXPECT_EQ(encodeHookResponse(blockStopResponse(" why ")),
              R"({"hookSpecificOutput":{"hookEventName":"Stop","decision":"block","reason":" why "}})");
    HookResponse context = continueResponse();
    // Only the fourth member is filled, and it comes out as additionalContext; the empty members
    // are left out of the JSON.
    context.HookSpecificOutput = HookSpecificOutput{"SubagentStart", "", "", "read the request", "", ""};
    EXPECT_EQ(encodeHookResponse(context),
              R"({"continue":true,"hookSpecificOutput":{"hookEventName":"SubagentStart","additionalContext":"read the request"}})");
    // A default HookResponse writes no continue member, and an empty HookSpecificOutput still
    // writes its event name, blank.
    HookResponse empty;
    empty.HookSpecificOutput = HookSpecificOutput{};
    EXPECT_EQ(encodeHookResponse(empty), R"({"hookSpecificOutput":{"hookEventName":""}})");
}

// The prefix grows by the event name in brackets and by the session id, each only when present as
// a JSON string. A numeric name is left out, and the name is not trimmed.
TEST(Entry, WarningContext) {
    auto ev = [](std::string_view text) { return support::eventOf(text); };
    EXPECT_EQ(warningContext(nullptr), "Veskari session logger");
    HookEvent both = ev(R"({"hook_event_name":"Stop","session_id":"s1"})");
    EXPECT_EQ(warningContext(&both), "Veskari session logger [Stop] session=s1");
    HookEvent nameOnly = ev(R"({"hook_event_name":"Stop"})");
    EXPECT_EQ(warningContext(&nameOnly), "Veskari session logger [Stop]");
    HookEvent idOnly = ev(R"({"session_id":"s1","hook_event_name":5})");
    EXPECT_EQ(warningContext(&idOnly), "Veskari session logger session=s1");
    HookEvent untrimmed = ev(R"({"hook_event_name":" Stop "})");
    EXPECT_EQ(warningContext(&untrimmed), "Veskari session logger [ Stop ]");
}

// Line breaks in the event's values or in the error text are written
// escaped, so one warning is always one line.
TEST(Entry, AWarningIsOneLine) {
    HookEvent event = support::eventOf(R"({"hook_event_name":"Stop","session_id":"s\n1"})");
    // CR, LF, VT, FF and the three multibyte line separators come out as the escapes in the
    // expected text, while the other multibyte character and the tab pass through unchanged.
    Error error = makeError("a\r\nb\vc\fd\xC2\x85" "e\xE2\x80\xA8" "f\xE2\x80\xA9" "g \xE2\x80\x94 h\tdone");
    char* buffer = nullptr;
    std::size_t size = 0;
    // open_memstream collects the writes in a buffer it allocates; buffer and size are valid after
    // fclose, and the buffer is released with free.
    std::FILE* err = open_memstream(&buffer, &size);
    ASSERT_NE(err, nullptr);
    logWarning(err, &event, error);
    std::fclose(err);
    std::string written(buffer, size);
    std::free(buffer);
    EXPECT_EQ(written,
              "Veskari session logger [Stop] session=s\\n1 warning: "
              "a\\r\\nb\\vc\\fd\\u0085e\\u2028f\\u2029g \xE2\x80\x94 h\tdone\n");
}

// The event is read whole, however long: a cut-off text would fail to
// parse and leave a warning. Sizes on both sides of the reader's growth.
TEST(Entry, ReadsTheWholeEvent) {
    for (std::size_t padding : {std::size_t{0}, std::size_t{16300}, std::size_t{16384}, std::size_t{300000}}) {
        SCOPED_TRACE(padding);
        // An unknown event name yields a plain continue and no warning, so any cut in the read
        // text would show up as a parse warning on err.
        const std::string event = R"({"hook_event_name":"NoSuchHook","pad":")" + std::string(padding, 'x') + R"("})";
        // A temporary file stands in for stdin, rewound so runHook reads from the start.
        std::FILE* in = std::tmpfile();
        ASSERT_NE(in, nullptr);
        std::fwrite(event.data(), 1, event.size(), in);
        std::rewind(in);
        char* outText = nullptr;
        char* errText = nullptr;
        std::size_t outSize = 0, errSize = 0;
        std::FILE* out = open_memstream(&outText, &outSize);
        std::FILE* err = open_memstream(&errText, &errSize);
        runHook(in, out, err);
        std::fclose(in);
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(std::string(outText, outSize), R"({"continue":true})");
        EXPECT_EQ(std::string(errText, errSize), "");
        std::free(outText);
        std::free(errText);
    }
}

// Each known key is read as every reader of the event used to read it: a
// text only from a JSON string, kept blank or padded as it came; a
// boolean only from a JSON boolean; a value of any kind whole. A key
// matches exactly, and of a repeated key the last value counts even when
// it is of the wrong kind. The name's kind takes only the exact word.
TEST(Entry, DecodesTheKnownKeysOfTheEvent) {
    using json::Value;
    // The object the tool_input case expects, parsed from the same text.
    const Value object = support::parseOrFail(R"({"agentName":"x"})");
    struct Case {
        const char* name;
        const char* input;
        std::function<void(HookEvent&)> want;  // applied to an empty event
    } cases[] = {
        {"blank input", " \n\t", [](HookEvent&) {}},
        {"null document", "null", [](HookEvent&) {}},
        {"empty object", "{}", [](HookEvent&) {}},
        {"every text as it came",
         R"({"session_id":" s1 ","hook_event_name":"Stop","cwd":"/w ","transcript_path":"t.jsonl",)"
         R"("timestamp":"t1","source":"resume","prompt":"fix it","tool_name":"read_file","tool_use_id":"c1",)"
         R"("trigger":"auto","agent_id":"a1","agent_type":"Plan"})",
         [](HookEvent& e) {
             e.SessionID = " s1 ";
             e.Name = "Stop";
             e.Kind = HookEventName::Stop;
             e.CWD = "/w ";
             e.TranscriptPath = "t.jsonl";
             e.Timestamp = "t1";
             e.Source = "resume";
             e.Prompt = "fix it";
             e.ToolName = "read_file";
             e.ToolUseID = "c1";
             e.Trigger = "auto";
             e.AgentID = "a1";
             e.AgentType = "Plan";
         }},
        {"blank texts are kept blank", R"({"session_id":"  ","cwd":"","hook_event_name":"\t"})",
         [](HookEvent& e) {
             e.SessionID = "  ";
             e.Name = "\t";
         }},
        {"texts of other kinds are absent",
         R"({"session_id":7,"cwd":true,"hook_event_name":["Stop"],"timestamp":{"t":1},"prompt":1.5,"agent_id":false})",
         [](HookEvent&) {}},
        {"nulls are absent", R"({"session_id":null,"stop_hook_active":null,"tool_input":null,"model":null})",
         [](HookEvent&) {}},
        {"keys match exactly", R"({"Session_ID":"s1","CWD":"/w","Stop_Hook_Active":true,"Tool_Input":{}})",
         [](HookEvent&) {}},
        {"the last of a repeated key counts", R"({"cwd":"/a","cwd":"/b","session_id":"s1","session_id":5})",
         [](HookEvent& e) { e.CWD = "/b"; }},
        {"a repeated key ending in null is absent", R"({"prompt":"p","prompt":null})", [](HookEvent&) {}},
        {"stop_hook_active true", R"({"stop_hook_active":true})", [](HookEvent& e) { e.StopHookActive = true; }},
        {"stop_hook_active false", R"({"stop_hook_active":false})", [](HookEvent& e) { e.StopHookActive = false; }},
        {"stop_hook_active of other kinds", R"({"stop_hook_active":"true"})", [](HookEvent&) {}},
        {"stop_hook_active as a number", R"({"stop_hook_active":1})", [](HookEvent&) {}},
        {"values of any kind whole", R"({"tool_input":{"agentName":"x"},"tool_response":"  ","model":7})",
         [&](HookEvent& e) {
             e.ToolInput = object;
             e.ToolResponse = Value::fromString("  ");
             e.Model = Value::fromNumber(7);
         }},
        {"a value may be false or empty", R"({"tool_input":[],"tool_response":false})",
         [](HookEvent& e) {
             e.ToolInput = Value::makeArray();
             e.ToolResponse = Value::fromBool(false);
         }},
        {"names in another case are other", R"({"hook_event_name":"stop"})", [](HookEvent& e) { e.Name = "stop"; }},
        {"padded names are other", R"({"hook_event_name":"Stop "})", [](HookEvent& e) { e.Name = "Stop "; }},
        {"unknown names are other", R"({"hook_event_name":"Notification"})",
         [](HookEvent& e) { e.Name = "Notification"; }},
        {"a handled name",
         R"({"hook_event_name":"UserPromptSubmit"})", [](HookEvent& e) {
             e.Name = "UserPromptSubmit";
             e.Kind = HookEventName::UserPromptSubmit;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each input must decode, even blank text and null, which give an event with nothing set.
        auto event = decodeEvent(c.input);
        ASSERT_TRUE(event) << event.error().message;
        HookEvent want;
        c.want(want);
        // Each field is compared on its own; the debug Payload is checked in the next test.
        EXPECT_EQ(event->SessionID, want.SessionID);
        EXPECT_EQ(event->Name, want.Name);
        EXPECT_EQ(event->Kind, want.Kind);
        EXPECT_EQ(event->CWD, want.CWD);
        EXPECT_EQ(event->TranscriptPath, want.TranscriptPath);
        EXPECT_EQ(event->Timestamp, want.Timestamp);
        EXPECT_EQ(event->Source, want.Source);
        EXPECT_EQ(event->Prompt, want.Prompt);
        EXPECT_EQ(event->ToolName, want.ToolName);
        EXPECT_EQ(event->ToolUseID, want.ToolUseID);
        EXPECT_EQ(event->Trigger, want.Trigger);
        EXPECT_EQ(event->AgentID, want.AgentID);
        EXPECT_EQ(event->AgentType, want.AgentType);
        EXPECT_EQ(event->StopHookActive, want.StopHookActive);
        EXPECT_EQ(event->ToolInput, want.ToolInput);
        EXPECT_EQ(event->ToolResponse, want.ToolResponse);
        EXPECT_EQ(event->Model, want.Model);
    }
    // Each handled name maps to its own kind when spelled exactly; the decode cases above show
    // that any other spelling keeps only the raw Name.
    const std::pair<const char*, HookEventName> names[] = {
        {"SessionStart", HookEventName::SessionStart}, {"UserPromptSubmit", HookEventName::UserPromptSubmit},
        {"PreToolUse", HookEventName::PreToolUse},     {"PostToolUse", HookEventName::PostToolUse},
        {"PreCompact", HookEventName::PreCompact},     {"SubagentStart", HookEventName::SubagentStart},
        {"SubagentStop", HookEventName::SubagentStop}, {"Stop", HookEventName::Stop},
    };
    for (const auto& [word, name] : names) EXPECT_EQ(hookEventNameOf(word), name) << word;
}

// The debug log shows the whole event as received, cut as the logs cut
// values; unknown keys included, blank texts and nulls left out.
TEST(Entry, KeepsTheWholeEventCutForTheDebugLog) {
    const std::string text = R"({"hook_event_name":"Stop","extra":{"k":[1,2]},"blank":"  ","nul":null,"long":")" +
                             std::string(5000, 'x') + R"("})";
    auto event = decodeEvent(text);
    ASSERT_TRUE(event);
    // The payload equals the bounded form of the whole parsed document, so the cut is the one
    // boundedDebugValue applies.
    EXPECT_EQ(event->Payload, boundedDebugValue(support::parseOrFail(text)));
    // Keys come out sorted here, and blank would sort first. So output starting at extra shows
    // that the blank text was dropped and the unknown key kept.
    EXPECT_EQ(json::toCompactJson(event->Payload).substr(0, 60), R"({"extra":{"k":[1,2]},"hook_event_name":"Stop","long":"xxxxxx)");
    // Documents that keep nothing give a null payload rather than an empty object.
    for (const char* empty : {"", "null", "{}", R"({"a":null})"}) {
        auto bare = decodeEvent(empty);
        ASSERT_TRUE(bare) << empty;
        EXPECT_TRUE(bare->Payload.isNull()) << empty;
    }
}

TEST(Entry, AnythingButAnObjectIsRefused) {
    // Only each message's start is checked, through rfind at position 0, so whatever the parser
    // adds after "invalid JSON: " may vary.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "invalid hook event: expected a JSON object, got an array"},
        {R"("Stop")", "invalid hook event: expected a JSON object, got a string"},
        {"true", "invalid hook event: expected a JSON object, got a boolean"},
        {"4.5", "invalid hook event: expected a JSON object, got a number"},
        {R"({"a":1} x)", "invalid JSON: "},
    };
    for (const auto& [input, message] : cases) {
        auto event = decodeEvent(input);
        ASSERT_FALSE(event) << input;
        EXPECT_EQ(event.error().message.rfind(message, 0), 0u) << event.error().message;
    }
}

// The value is trimmed and compared in any letter case against 1, on, yes and true. Anything else,
// empty included, leaves smoke mode off, as does an unset variable.
TEST(SmokeMode, AcceptedValues) {
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {" On ", true}, {"YES", true}, {"true\n", true}, {"0", false}, {"", false}, {"enabled", false}};
    for (const Case& c : cases) {
        // The last argument 1 overwrites the value the previous case set.
        setenv("VESKARI_LOGGING_ONLY_SMOKE", c.value, 1);
        EXPECT_EQ(loggingOnlySmokeMode(), c.on) << c.value;
    }
    // Removed again so later tests in the process see the variable unset.
    unsetenv("VESKARI_LOGGING_ONLY_SMOKE");
    EXPECT_FALSE(loggingOnlySmokeMode());
}

}  // namespace
}  // namespace tarnwell
