/*
 * Checks how one transcript line becomes a TranscriptEvent. parseDebugTranscriptEvent decodes a
 * whole JSON line into five top-level keys plus a per-type data record, and puts runtime details
 * into a TranscriptCapture that persists across calls. buildOversizedDebugTranscriptEvent and
 * UndecodedLineScan recover type, id, timestamp and parent from the kept bytes of a line too large
 * to parse. The decode and outline helpers turn each result into one comparable string, so the
 * tables read as line and expected pairs. The piecewise test feeds the scanner in every split and
 * requires the fields that one whole feed gives.
 */
#include <gtest/gtest.h>

#include "evidence/hook_values.h"
#include "evidence/transcript_lines.h"
#include "json/writer.h"

namespace tarnwell {
namespace {

// With no capture given, side effects go into a throwaway scratch capture, so tests that only
// check the returned event need not build one. The parser is static and is reused by every call in
// the binary.
std::optional<TranscriptEvent> decode(std::string_view line, TranscriptCapture* capture = nullptr) {
    static simdjson::dom::parser parser;
    TranscriptCapture scratch;
    return parseDebugTranscriptEvent(parser, line, capture ? *capture : scratch);
}

// type|id|timestamp|parent|data-or-not, or "dropped".
std::string outline(const std::optional<TranscriptEvent>& e) {
    if (!e) return "dropped";
    // Fields are joined in a fixed order, so an empty field shows as two adjacent bars, and Data
    // is reported only as present or absent.
    return e->Type + "|" + e->ID + "|" + e->Timestamp + "|" + e->ParentID + "|" + (e->Data ? "data" : "-");
}

// A key holding the wrong JSON kind (a number id, a string or array data, a number timestamp)
// drops the whole line, and a null reads as absent. Key names match ignoring case, but the type
// value must match exactly and be a type the decoder accepts. An empty data object counts as no
// data. Leading blanks and a trailing carriage return are tolerated, but trailing text is not. A
// non-string parentId is kept as compact JSON with its object keys sorted, so b,a comes out a,b.
TEST(TranscriptLine, DecodesTheFiveKeysOrDropsTheLine) {
    struct Case {
        const char* line;
        const char* want;
    } cases[] = {
        {R"({"type":"user.message","id":"e1","timestamp":"t","parentId":"p","data":{"content":"hi"}})",
         "user.message|e1|t|p|data"},
        {R"({"type":"user.message","id":7,"data":{"content":"hi"}})", "dropped"},
        {R"({"type":"user.message","id":"e1","data":"text"})", "dropped"},
        {R"({"type":"user.message","id":"e1","data":[]})", "dropped"},
        {R"({"type":"user.message","id":"e1","timestamp":5})", "dropped"},
        {R"({"type":"user.message","id":"e1","data":{}})", "user.message|e1|||-"},
        {R"({"type":"user.message","id":null,"data":null,"parentId":null})", "user.message||||-"},
        {R"({"TYPE":"user.message","Id":"e2","DaTa":{"x":1},"TIMESTAMP":"t","PARENTID":"p"})",
         "user.message|e2|t|p|data"},
        // The exact key wins over one that matches only ignoring case.
        {R"({"Type":"assistant.turn_end","type":"user.message","id":"e3"})", "user.message|e3|||-"},
        {R"({"type":"User.Message","id":"e4"})", "dropped"},
        {R"({"type":"session.info","id":"e5"})", "dropped"},
        {R"({"id":"e6"})", "dropped"},
        {R"({"type":"user.message","id":"e7"} x)", "dropped"},
        {R"([{"type":"user.message"}])", "dropped"},
        {"null", "dropped"},
        {"   \t ", "dropped"},
        {"not json", "dropped"},
        {"  {\"type\":\"assistant.turn_start\",\"id\":\"e8\"}\r", "assistant.turn_start|e8|||-"},
        {R"({"type":"tool.execution_start","id":"e9","parentId":5})", "tool.execution_start|e9||5|-"},
        {R"({"type":"tool.execution_start","id":"e10","parentId":{"b":1,"a":[true]}})",
         R"(tool.execution_start|e10||{"a":[true],"b":1}|-)"},
    };
    // Streaming the raw line after a failed expectation names the failing case in the report.
    for (const Case& c : cases) EXPECT_EQ(outline(decode(c.line)), c.want) << c.line;
}

TEST(TranscriptLine, InvalidUtf8ReadsAsReplacementCharacters) {
    // The 0xFF byte is not valid UTF-8. The line is kept, and that byte becomes the three-byte
    // U+FFFD sequence in the content.
    auto e = decode("{\"type\":\"user.message\",\"id\":\"e1\",\"data\":{\"content\":\"a\xFF" "b\"}}");
    ASSERT_TRUE(e && e->Data);
    EXPECT_EQ(e->Data->Content, "a\xEF\xBF\xBD" "b");
}

TEST(TranscriptData, TakesTheKeysOfEachType) {
    // One capture is shared by the three session.start lines, so each decode sees what the
    // previous one left in RuntimeDebug.
    TranscriptCapture capture;
    auto start = decode(R"({"type":"session.start","id":"s","data":{"sessionId":"sid","startTime":"t0","version":{"major":1},)"
                        R"("producer":"agent","copilotVersion":"0.3","vscodeVersion":"1.9"}})",
                        &capture);
    ASSERT_TRUE(start && start->Data);
    EXPECT_EQ(start->Data->SessionID, "sid");
    EXPECT_EQ(start->Data->StartTime, "t0");
    EXPECT_EQ(json::toCompactJson(start->Data->Version), R"({"major":1})");
    // The producer and the two version keys beside it go into the capture's RuntimeDebug, not into
    // the event's data.
    ASSERT_TRUE(capture.RuntimeDebug);
    EXPECT_EQ(capture.RuntimeDebug->Producer, "agent");
    EXPECT_EQ(capture.RuntimeDebug->VSCodeVersion, "1.9");

    // A later start replaces the runtime details, even with all three missing.
    decode(R"({"type":"session.start","id":"s2","data":{"sessionId":"other"}})", &capture);
    ASSERT_TRUE(capture.RuntimeDebug);
    // Equality with a default context shows the three runtime fields were cleared rather than kept
    // from the first start.
    EXPECT_EQ(*capture.RuntimeDebug, TranscriptRuntimeContext{});
    // A start without data changes nothing.
    capture.RuntimeDebug->Producer = "kept";
    // An empty data object reads as no data, so RuntimeDebug is left alone and the hand-set
    // producer survives.
    decode(R"({"type":"session.start","id":"s3","data":{}})", &capture);
    EXPECT_EQ(capture.RuntimeDebug->Producer, "kept");

    // For a turn end only turnId is taken, so content stays empty even though the line has it.
    auto turn = decode(R"({"type":"assistant.turn_end","id":"t","data":{"turnId":"3","content":"ignored"}})");
    ASSERT_TRUE(turn && turn->Data);
    EXPECT_EQ(turn->Data->TurnID, "3");
    EXPECT_EQ(turn->Data->Content, "");

    auto started = decode(R"({"type":"tool.execution_start","id":"x","data":{"toolCallId":" c1 ","toolName":"read_file",)"
                          R"("arguments":{"filePath":"/a","empty":null}}})");
    ASSERT_TRUE(started && started->Data);
    // The call id keeps its blanks, and a null member inside arguments is dropped from the stored
    // JSON.
    EXPECT_EQ(started->Data->ToolCallID, " c1 ");
    EXPECT_EQ(started->Data->ToolName, "read_file");
    EXPECT_EQ(json::toCompactJson(started->Data->Arguments), R"({"filePath":"/a"})");

    // 5000 bytes exceed the 4096 limit, so Error keeps the first 4096 and then the truncation
    // marker. A success given as the string "true" is not a boolean and reads as unset, and
    // toolName is not taken on completion events.
    const std::string longError(5000, 'e');
    auto done = decode(R"({"type":"tool.execution_complete","id":"y","data":{"toolCallId":"c1","toolName":"ignored",)"
                       R"("success":"true","error":")" + longError + R"(","result":{"content":"ok"}}})");
    ASSERT_TRUE(done && done->Data);
    EXPECT_EQ(done->Data->Success, std::nullopt);
    EXPECT_EQ(done->Data->ToolName, "");
    EXPECT_EQ(done->Data->Error, std::string(4096, 'e') + "... [truncated]");
    EXPECT_EQ(json::toCompactJson(done->Data->ResultSummary), R"({"content":"ok"})");
    // A JSON false is kept as a set optional holding false, unlike the unset case above.
    auto failed = decode(R"({"type":"tool.execution_complete","id":"z","data":{"success":false}})");
    ASSERT_TRUE(failed && failed->Data);
    EXPECT_EQ(failed->Data->Success, std::optional<bool>(false));
}

TEST(TranscriptData, AttachmentsAndToolRequestsKeepTheFirst24Items) {
    auto msg = decode(R"({"type":"user.message","id":"u","data":{"content":"  hi  ","attachments":[)"
                      R"({"type":"file","name":"n","path":"/p","uri":"file:///p","mimeType":"text/plain","size":12},)"
                      R"("  ",3]}})");
    ASSERT_TRUE(msg && msg->Data);
    EXPECT_EQ(msg->Data->Content, "  hi  ");
    ASSERT_EQ(msg->Data->Attachments.size(), 3u);
    const AttachmentMeta& full = msg->Data->Attachments[0];
    EXPECT_EQ(full.Type + full.Name + full.Path + full.URI + full.MimeType, "filen/pfile:///ptext/plain");
    // Size is kept as a JSON value, so its compact form is the bare number.
    EXPECT_EQ(json::toCompactJson(full.Size), "12");
    AttachmentMeta named;
    named.Name = "  ";
    EXPECT_EQ(msg->Data->Attachments[1], named);
    EXPECT_EQ(msg->Data->Attachments[2], AttachmentMeta{});

    std::string thirty;
    // Builds thirty string items "0" through "29", of which only the first 24 are kept.
    for (int i = 0; i < 30; ++i) thirty += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    auto many = decode(R"({"type":"user.message","id":"u2","data":{"attachments":[)" + thirty + "]}}");
    ASSERT_TRUE(many && many->Data);
    EXPECT_EQ(many->Data->Attachments.size(), 24u);

    // Items that are not objects are skipped but still count among the 24.
    std::string requests = "7";
    for (int i = 0; i < 24; ++i) requests += R"(,{"toolCallId":"c)" + std::to_string(i) + R"(","name":"n","type":"function","arguments":{"a":1}})";
    auto asked = decode(R"({"type":"assistant.message","id":"a","data":{"toolRequests":[)" + requests + "]}}");
    ASSERT_TRUE(asked && asked->Data);
    // The leading 7 is item one of 25, so the limit of 24 admits it and 23 objects. The 7 is then
    // skipped, leaving c0 through c22.
    ASSERT_EQ(asked->Data->ToolRequests.size(), 23u);
    EXPECT_EQ(asked->Data->ToolRequests[0].ToolCallID, "c0");
    EXPECT_EQ(asked->Data->ToolRequests[0].Name, "n");
    EXPECT_EQ(asked->Data->ToolRequests[0].Type, "function");
    EXPECT_EQ(json::toCompactJson(asked->Data->ToolRequests[0].Arguments), R"({"a":1})");
    EXPECT_EQ(asked->Data->ToolRequests[22].ToolCallID, "c22");
}

TEST(TranscriptData, ReasoningKeysBesideReasoningTextAreDiagnostic) {
    // reasoningText fills ReasoningText. The other keys named with reasoning that hold a non-blank
    // string land in DiagnosticReasoning, including the capitalised variant. The blank
    // notes_reasoning and the number under reasoningCount are left out.
    auto msg = decode(R"({"type":"assistant.message","id":"a","data":{"messageId":"m","content":"c",)"
                      R"("reasoningText":"main","ReasoningText":"capital","zReasoning":"z","notes_reasoning":"  ",)"
                      R"("reasoningCount":3}})");
    ASSERT_TRUE(msg && msg->Data);
    EXPECT_EQ(msg->Data->MessageID, "m");
    EXPECT_EQ(msg->Data->ReasoningText, "main");
    const std::map<std::string, std::string> want = {{"ReasoningText", "capital"}, {"zReasoning", "z"}};
    EXPECT_EQ(msg->Data->DiagnosticReasoning, want);
}

TEST(OversizedLine, IsJudgedByAPlainScanOfItsKeptBytes) {
    struct Case {
        std::string kept;
        const char* want;  // type|id|timestamp|parent or dropped
    } cases[] = {
        {R"({"type":"tool.execution_complete","id":"e1","timestamp":"t","parentId":"p","data":{"result":"xxxx)",
         "tool.execution_complete|e1|t|p"},
        {R"({"data":{"id":"inner","x":1},"id":"outer","type":"user.message")", "user.message|inner||"},
        {R"({"data":{"type":"file"},"type":"user.message")", "dropped"},
        {R"({"id":"only-id","data":"xxxx)", "unknown|only-id||"},
        {R"({"type":  5, "id" : "e2")", "unknown|e2||"},
        {R"({"type":"user.message","id" "e3")", "user.message|||"},
        {R"({"type":"user.message","id":"unterminated)", "user.message|||"},
        {R"({"type":"user.message","id":"a\u00e9\"b")", "user.message|a\xC3\xA9\"b||"},
        {R"({"type":"user.message","id":"bad\q")", "user.message|||"},
        {"{\"type\":\"user.message\",\"id\":\"raw\ttab\"", "user.message|||"},
        {"{\"type\":\"user.message\",\"id\":\"crlf\"\r\n", "user.message|crlf||"},
    };
    for (const Case& c : cases) {
        // 900 and 64 are passed as the observed and limit byte counts, and the checks below show
        // they are copied unchanged into the Oversized record.
        auto e = buildOversizedDebugTranscriptEvent(c.kept, 900, 64);
        std::string got = e ? e->Type + "|" + e->ID + "|" + e->Timestamp + "|" + e->ParentID : "dropped";
        EXPECT_EQ(got, c.want) << c.kept;
        if (!e) continue;
        // An oversized event never carries Data. Its summary repeats the id and type and holds
        // fixed decision and reason texts.
        EXPECT_FALSE(e->Data);
        ASSERT_TRUE(e->Oversized);
        EXPECT_EQ(e->Oversized->EventID, e->ID);
        EXPECT_EQ(e->Oversized->EventType, e->Type);
        EXPECT_EQ(e->Oversized->ObservedBytes, 900);
        EXPECT_EQ(e->Oversized->MaxBytes, 64);
        EXPECT_EQ(e->Oversized->HandlingDecision, "summarized_from_safe_metadata");
        EXPECT_EQ(e->Oversized->Reason,
                  "raw transcript event exceeded the configured per-event safety limit before full JSON parsing");
    }
}

// A line too large to hold is scanned as it is read, in pieces that may
// end anywhere: inside a name, between a name and its colon, inside a value,
// right after a backslash. Every way of cutting it finds what the scan of
// the whole line finds.
TEST(OversizedLine, IsScannedAlikeInPieces) {
    // The texts include an escaped name inside a string value, near-miss names such as typ and ty,
    // and runs of bare quotes, so a cut can fall in each state the scanner keeps.
    const std::string texts[] = {
        R"({"type":"tool.execution_complete","id":"e1","timestamp":"t","parentId":"p","data":{"result":"x"}})",
        R"({"data":{"id":"inner","x":1},"id":"outer","type":"user.message"})",
        R"({"type" :  "user.message" , "id"  :  "a\u00e9\"b\\", "parentId": null})",
        R"({"content":"\"id\":\"no\"","id":"yes","type":"user.message"})",
        R"({"typ":"x","ty":"pe","type":"assistant.message","id":"bad\q"})",
        R"({"type":"user.message","id":"a\)",
        "{\"type\":\"user.message\",\"id\":\"raw\ttab\",\"timestamp\"\r\n:\"late\"}\r\n",
        R"(""""type""id"":"""id":"x")",
    };
    for (const std::string& text : texts) {
        UndecodedLineScan whole;
        whole.feed(text);
        const UndecodedLineFields want = whole.fields();
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            // Each first cut is paired with second cuts every fifth byte after it, with an empty
            // feed between, giving pieces of any length, empty ones included.
            for (std::size_t second = cut; second <= text.size(); second += 5) {
                UndecodedLineScan pieces;
                pieces.feed(std::string_view(text).substr(0, cut));
                pieces.feed(std::string_view(text).substr(cut, second - cut));
                pieces.feed("");
                pieces.feed(std::string_view(text).substr(second));
                // ASSERT stops at the first mismatching split instead of reporting thousands.
                ASSERT_EQ(pieces.fields(), want) << text << " cut at " << cut << " and " << second;
            }
        }
        UndecodedLineScan bytes;
        // One byte per feed is the finest split, cutting after every backslash and quote.
        for (char c : text) bytes.feed(std::string_view(&c, 1));
        EXPECT_EQ(bytes.fields(), want) << text;
    }
    UndecodedLineScan scan;
    scan.feed(texts[2]);
    // The escapes decode to UTF-8 bytes, a quote and a backslash. Blanks around the colon are
    // allowed, and a null parentId leaves that field empty.
    EXPECT_EQ(scan.fields(), (UndecodedLineFields{"user.message", "a\xC3\xA9\"b\\", "", ""}));
    // Assigning an empty scan resets all of its state before it is reused.
    scan = {};
    scan.feed(texts[3]);
    EXPECT_EQ(scan.fields().ID, "yes") << "a name escaped inside a string is no name";
}

}  // namespace
}  // namespace tarnwell
