/*
 * Tests the transcript section of the debug log: renderTranscriptMarkdown turns a
 * TranscriptCapture into read details, sorted event counts and a numbered list with type-specific
 * bullets for each event, and the attachment and tool-request summaries give the one-line text
 * used inside those bullets. Captures are built from JSON lines by captureOf.
 */
#include "logs/debug_transcript.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::captureOf;
using support::parseOrFail;
// String temporaries keep g++ 12 from a false -Wrestrict on short literals.
using namespace std::string_literals;

TEST(DebugTranscript, SectionWithEveryKindOfEvent) {
    // One line per event type the renderer knows, plus fields that stress it: an attachment given
    // as a bare string, a backtick in both multi-line content and an argument, two reasoning keys
    // differing only in case, and a completion with no success field.
    TranscriptCapture c = captureOf({
        R"({"type":"session.start","id":"e1","timestamp":"t1","data":{"sessionId":"s1","startTime":"t0","version":{"major":1},"producer":"copilot-agent"}})",
        R"({"type":"user.message","id":"e2","parentId":"e1","data":{"content":"fix it","attachments":[{"type":"file","name":"notes.md","size":2048},"plain.txt"]}})",
        R"({"type":"assistant.turn_start","id":"e3","data":{"turnId":"0"}})",
        R"({"type":"assistant.message","id":"e4","data":{"messageId":"m1","content":"line one`\nline two","toolRequests":[{"name":"read_file","toolCallId":"c1","arguments":{"path":"a`b"}},{"name":"grep"}],"reasoningText":"think","ReasoningText":"hidden"}})",
        R"({"type":"tool.execution_start","id":"e5","data":{"toolCallId":"c1","toolName":"read_file","arguments":{"path":"a"}}})",
        R"({"type":"tool.execution_complete","id":"e6","data":{"toolCallId":"c1","success":false,"error":"boom","result":{"content":"x"}}})",
        R"({"type":"tool.execution_complete","id":"e7","data":{"toolCallId":"c2"}})",
        R"({"type":"assistant.turn_end","id":"e8"})",
    });
    // The oversized event is built from a cut-off line start; its ID e9 is still recovered, its
    // type becomes unknown, and the two zero byte counts pass through to its bullets.
    std::optional<TranscriptEvent> oversized = buildOversizedDebugTranscriptEvent(R"({"id":"e9","timest)", 0, 0);
    ASSERT_TRUE(oversized);
    c.Events.push_back(*oversized);
    // Read details are set by hand after the events are built; MaxBytes prints as Max Event Bytes.
    c.Path = "/t/transcript.jsonl";
    c.ReadAt = "2026-01-01T00:00:00Z";
    c.Status = "extracted_with_oversized_events";
    c.NoReadReason = "one line\nover the limit";
    c.OriginalBytes = 4096;
    c.CapturedBytes = 4000;
    c.MaxBytes = 268435456;
    c.MaxEvents = 4096;
    // Given out of order; the section lists counts sorted by event type.
    c.EventCounts = {{"user.message", 1}, {"assistant.message", 1}, {"unknown", 1}};

    std::string b;
    renderTranscriptMarkdown(b, c);
    // A value with a line feed goes into a text fence with its backtick kept, while a backtick in
    // a one-line value becomes an apostrophe, as in a'b. reasoningText gets a spaced label but
    // ReasoningText keeps its raw key. Events lacking fields, such as e7 and e8, get only the
    // bullets they have.
    EXPECT_EQ(b,
              "### Transcript\n"
              "- Path: `/t/transcript.jsonl`\n"
              "- Read At: `2026-01-01T00:00:00Z`\n"
              "- Status: `extracted_with_oversized_events`\n"
              "- No Read Reason: \n\n```text\none line\nover the limit\n```\n"
              "- Original Bytes: `4096`\n"
              "- Captured Bytes: `4000`\n"
              "- Max Event Bytes: `268435456`\n"
              "- Max Events: `4096`\n"
              "\n"
              "#### Event Counts\n"
              "- assistant.message: `1`\n"
              "- unknown: `1`\n"
              "- user.message: `1`\n"
              "\n"
              "#### Extracted Events\n"
              "1. `session.start`\n"
              "  - ID: `e1`\n"
              "  - Timestamp: `t1`\n"
              "  - Session ID: `s1`\n"
              "  - Start Time: `t0`\n"
              "  - Version:\n"
              "    - major: `1`\n"
              "2. `user.message`\n"
              "  - ID: `e2`\n"
              "  - Parent ID: `e1`\n"
              "  - Content: `fix it`\n"
              "  - Attachment: `file | notes.md | size=2048`\n"
              "  - Attachment: `plain.txt`\n"
              "3. `assistant.turn_start`\n"
              "  - ID: `e3`\n"
              "  - Turn ID: `0`\n"
              "4. `assistant.message`\n"
              "  - ID: `e4`\n"
              "  - Message ID: `m1`\n"
              "  - Content: \n\n```text\nline one`\nline two\n```\n"
              "  - Tool Request: `read_file | id=c1 | arguments={\"path\":\"a'b\"}`\n"
              "  - Tool Request: `grep`\n"
              "  - Reasoning Text: `think`\n"
              "  - ReasoningText: `hidden`\n"
              "5. `tool.execution_start`\n"
              "  - ID: `e5`\n"
              "  - Tool Call ID: `c1`\n"
              "  - Tool Name: `read_file`\n"
              "  - Arguments:\n"
              "    - path: `a`\n"
              "6. `tool.execution_complete`\n"
              "  - ID: `e6`\n"
              "  - Tool Call ID: `c1`\n"
              "  - Success: `false`\n"
              "  - Error: `boom`\n"
              "  - Result Summary:\n"
              "    - content: `x`\n"
              "7. `tool.execution_complete`\n"
              "  - ID: `e7`\n"
              "  - Tool Call ID: `c2`\n"
              "8. `assistant.turn_end`\n"
              "  - ID: `e8`\n"
              "9. `unknown`\n"
              "  - ID: `e9`\n"
              "  - Oversized Event: `true`\n"
              "  - Event ID: `e9`\n"
              "  - Event Type: `unknown`\n"
              "  - Observed Bytes: `0`\n"
              "  - Max Event Bytes: `0`\n"
              "  - Handling Decision: `summarized_from_safe_metadata`\n"
              "  - Reason: `raw transcript event exceeded the configured per-event safety limit before full JSON "
              "parsing`\n"
              "\n");
}

// Without events or counts the Event Counts and Extracted Events headings are left out, and the
// zero byte counts have no bullets; a one-line reason stays inline.
TEST(DebugTranscript, ReadWithoutEventsShowsOnlyItsOutcome) {
    TranscriptCapture c;
    c.Path = "/t/missing.jsonl"s;
    c.ReadAt = "2026-01-01T00:00:00Z"s;
    c.Status = "missing"s;
    c.NoReadReason = "transcript file does not exist"s;
    c.MaxBytes = 268435456;
    c.MaxEvents = 4096;
    std::string b;
    renderTranscriptMarkdown(b, c);
    EXPECT_EQ(b,
              "### Transcript\n"
              "- Path: `/t/missing.jsonl`\n"
              "- Read At: `2026-01-01T00:00:00Z`\n"
              "- Status: `missing`\n"
              "- No Read Reason: `transcript file does not exist`\n"
              "- Max Event Bytes: `268435456`\n"
              "- Max Events: `4096`\n"
              "\n");
}

TEST(DebugTranscript, Summaries) {
    // Attachment summaries join the set parts with a spaced bar: a number size prints in exponent
    // form, 1.5e6 as 1.5e+06, a text size prints as written, and nothing set gives an empty
    // string.
    AttachmentMeta sizeOnly;
    sizeOnly.Size = json::Value::fromNumber(1.5e6);
    AttachmentMeta sizeText;
    sizeText.Name = "a.png"s;
    sizeText.MimeType = "image/png"s;
    sizeText.Size = json::Value::fromString("2 KB");
    EXPECT_EQ(renderAttachmentSummary(sizeOnly), "size=1.5e+06");
    EXPECT_EQ(renderAttachmentSummary(sizeText), "a.png | image/png | size=2 KB");
    EXPECT_EQ(renderAttachmentSummary(AttachmentMeta{}), "");

    // Tool request summaries add id, type and arguments after the name; arguments print as compact
    // JSON with keys sorted, so b,a becomes a,b, and an empty object adds nothing.
    ToolRequest nameOnly;
    nameOnly.Name = "grep"s;
    ToolRequest full;
    full.Name = "edit"s;
    full.ToolCallID = "c9"s;
    full.Type = "function"s;
    full.Arguments = parseOrFail(R"({"b":[1,2],"a":"x"})");
    ToolRequest emptyArguments = nameOnly;
    emptyArguments.Arguments = parseOrFail("{}");
    EXPECT_EQ(renderToolRequestSummary(nameOnly), "grep");
    EXPECT_EQ(renderToolRequestSummary(full), R"(edit | id=c9 | type=function | arguments={"a":"x","b":[1,2]})");
    EXPECT_EQ(renderToolRequestSummary(emptyArguments), "grep");
}

}  // namespace
}  // namespace tarnwell
