// Fuzz target: one transcript line's decoding. Each line of the input is
// decoded as the transcript reader decodes it (one parser for all lines,
// and again parsed in place with padding behind it), and the event must
// equal what the line format's rules give when applied to the plain
// untyped value of the line: the five top-level keys matched without
// regard to case, the seven kept types, each type's payload fields read
// with the hook-value readers and cut at the text limit. The summary of an
// oversized line is built from any line without failing, and its scan finds
// the same fields when the line comes in pieces.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "base/text.h"
#include "base/utf8.h"
#include "evidence/hook_values.h"
#include "evidence/transcript_lines.h"
#include "fuzz_check.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

using namespace tarnwell;
using json::Value;

// The seven event types a transcript read keeps.
bool keptType(std::string_view type) {
    static const std::string_view kKept[] = {"session.start",        "user.message",       "assistant.message",
                                             "assistant.turn_start", "assistant.turn_end", "tool.execution_start",
                                             "tool.execution_complete"};
    for (std::string_view kept : kKept) {
        if (type == kept) return true;
    }
    return false;
}

// A member of the line, matched as record keys are: the exact key first,
// else the byte-smallest key equal to it ignoring case.
const Value* lineMember(const Value& line, std::string_view key) {
    if (const Value* exact = line.find(key)) return exact;
    for (const json::Member& m : line.object) {
        if (equalFold(m.first, key)) return &m.second;
    }
    return nullptr;
}

// A text member: absent or null reads as empty text; another kind fails.
bool lineText(const Value& line, std::string_view key, std::string& out) {
    const Value* v = lineMember(line, key);
    if (v == nullptr || v->isNull()) return true;
    if (!v->isString()) return false;
    out = v->string;
    return true;
}

const Value* arrayItems(const Value& data, std::string_view key) {
    const Value* v = hookValue(data, key);
    return v != nullptr && v->isArray() && !v->array.empty() ? v : nullptr;
}

std::vector<AttachmentMeta> referenceAttachments(const Value& data) {
    std::vector<AttachmentMeta> out;
    const Value* items = arrayItems(data, "attachments");
    if (items == nullptr) return out;
    for (std::size_t i = 0; i < items->array.size() && i < kBoundedArrayItems; ++i) {
        const Value& item = items->array[i];
        AttachmentMeta meta;
        if (item.isObject()) {
            meta.Type = hookString(item, "type");
            meta.Name = hookString(item, "name");
            meta.Path = hookString(item, "path");
            meta.URI = hookString(item, "uri");
            meta.MimeType = hookString(item, "mimeType");
            meta.Size = boundedDebugValue(hookValue(item, "size"));
        } else if (item.isString()) {
            meta.Name = boundedDebugString(item.string);
        }
        out.push_back(std::move(meta));
    }
    return out;
}

std::vector<ToolRequest> referenceToolRequests(const Value& data) {
    std::vector<ToolRequest> out;
    const Value* items = arrayItems(data, "toolRequests");
    if (items == nullptr) return out;
    for (std::size_t i = 0; i < items->array.size() && i < kBoundedArrayItems; ++i) {
        const Value& item = items->array[i];
        if (!item.isObject()) continue;
        ToolRequest request;
        request.ToolCallID = hookString(item, "toolCallId");
        request.Name = hookString(item, "name");
        request.Arguments = boundedDebugValue(hookValue(item, "arguments"));
        request.Type = hookString(item, "type");
        out.push_back(std::move(request));
    }
    return out;
}

TranscriptEventData referenceData(const std::string& type, const Value& data,
                                  std::optional<TranscriptRuntimeContext>& runtime) {
    TranscriptEventData d;
    if (type == "session.start") {
        d.SessionID = hookString(data, "sessionId");
        d.StartTime = hookString(data, "startTime");
        d.Version = boundedDebugValue(hookValue(data, "version"));
        runtime = TranscriptRuntimeContext{hookString(data, "producer"), hookString(data, "copilotVersion"),
                                                hookString(data, "vscodeVersion")};
    } else if (type == "user.message") {
        d.Content = boundedDebugString(hookString(data, "content"));
        d.Attachments = referenceAttachments(data);
    } else if (type == "assistant.turn_start" || type == "assistant.turn_end") {
        d.TurnID = hookString(data, "turnId");
    } else if (type == "assistant.message") {
        d.MessageID = hookString(data, "messageId");
        d.Content = boundedDebugString(hookString(data, "content"));
        d.ReasoningText = boundedDebugString(hookString(data, "reasoningText"));
        d.ToolRequests = referenceToolRequests(data);
        for (const json::Member& m : data.object) {
            if (m.first == "reasoningText" || toLowerAscii(m.first).find("reasoning") == std::string::npos) continue;
            std::string text = hookString(data, m.first);
            if (!text.empty()) d.DiagnosticReasoning[m.first] = boundedDebugString(text);
        }
    } else if (type == "tool.execution_start") {
        d.ToolCallID = hookString(data, "toolCallId");
        d.ToolName = hookString(data, "toolName");
        d.Arguments = boundedDebugValue(hookValue(data, "arguments"));
    } else if (type == "tool.execution_complete") {
        d.ToolCallID = hookString(data, "toolCallId");
        d.Success = hookBool(data, "success");
        d.Error = boundedDebugString(hookString(data, "error"));
        d.ResultSummary = boundedDebugValue(hookValue(data, "result"));
    }
    return d;
}

// The line format's rules applied to the line's untyped value.
std::optional<TranscriptEvent> referenceEvent(std::string_view raw,
                                                   std::optional<TranscriptRuntimeContext>& runtime) {
    std::string_view text = trimSpace(raw);
    if (text.empty()) return std::nullopt;
    auto line = json::parseJson(text);
    if (!line || !line->isObject()) return std::nullopt;
    TranscriptEvent event;
    if (!lineText(*line, "type", event.Type) || !lineText(*line, "id", event.ID) ||
        !lineText(*line, "timestamp", event.Timestamp)) {
        return std::nullopt;
    }
    const Value* data = lineMember(*line, "data");
    if (data != nullptr && data->isNull()) data = nullptr;
    if (data != nullptr && !data->isObject()) return std::nullopt;
    if (!keptType(event.Type)) return std::nullopt;
    if (const Value* parent = lineMember(*line, "parentId"); parent != nullptr && !parent->isNull()) {
        event.ParentID = parent->isString() ? parent->string : boundedDebugString(json::toCompactJson(*parent));
    }
    if (data != nullptr && !data->object.empty()) event.Data = referenceData(event.Type, *data, runtime);
    return event;
}

std::string describe(const std::optional<TranscriptEvent>& e) {
    if (!e) return "dropped";
    return e->Type + " id=" + e->ID + " data=" + (e->Data ? "yes" : "no");
}

// The line in a buffer with SIMDJSON_PADDING readable bytes behind it, filled
// with whatever follows in the input, as the reader's buffer holds the next
// lines there.
std::vector<char> paddedCopy(std::string_view line, std::string_view input) {
    std::vector<char> buffer(line.begin(), line.end());
    for (std::size_t i = 0; i < simdjson::SIMDJSON_PADDING; ++i) {
        buffer.push_back(input.empty() ? ' ' : input[i % input.size()]);
    }
    return buffer;
}

// The summary of an oversized line, from a plain scan of its bytes: of a
// kept type, or "unknown" when no type is found; never with a payload.
void checkOversized(std::string_view line) {
    std::optional<TranscriptEvent> summary =
        buildOversizedDebugTranscriptEvent(line, static_cast<std::int64_t>(line.size()) + 1, 16);
    if (!summary) {
        FUZZ_CHECK(line.find("\"type\"") != std::string_view::npos, line);
        return;
    }
    FUZZ_CHECK(summary->Type == "unknown" || keptType(summary->Type), summary->Type);
    FUZZ_CHECK(summary->Oversized && !summary->Data, line);
    FUZZ_CHECK(summary->Oversized->EventID == summary->ID, line);
    for (const std::string* text : {&summary->ID, &summary->Timestamp, &summary->ParentID}) {
        FUZZ_CHECK(json::isValidUtf8(*text), *text);
    }
}

// The scan of a line fed in pieces, as a line too large to hold is read,
// finds what the scan of the whole line finds, wherever the pieces end.
void checkScannedInPieces(std::string_view line) {
    UndecodedLineScan whole;
    whole.feed(line);
    const UndecodedLineFields want = whole.fields();
    // Pieces of a size the line itself picks, a byte or more.
    const std::size_t size = line.empty() ? 1 : 1 + static_cast<unsigned char>(line.back()) % 11;
    UndecodedLineScan pieces;
    for (std::size_t at = 0; at < line.size(); at += size) pieces.feed(line.substr(at, size));
    FUZZ_CHECK(pieces.fields() == want, line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    simdjson::dom::parser parser;  // one parser for every line, as the reader keeps one
    simdjson::dom::parser inPlaceParser;
    TranscriptCapture capture;
    TranscriptCapture inPlaceCapture;
    std::optional<TranscriptRuntimeContext> runtime;

    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;

        const std::optional<TranscriptEvent> event = parseDebugTranscriptEvent(parser, line, capture);
        const std::optional<TranscriptEvent> expected = referenceEvent(line, runtime);
        FUZZ_CHECK(event == expected, describe(event) + " / expected " + describe(expected) + ": " + std::string(line));
        FUZZ_CHECK(capture.RuntimeDebug == runtime, line);

        const std::vector<char> padded = paddedCopy(line, input);
        const std::optional<TranscriptEvent> inPlace = parseDebugTranscriptEvent(
            inPlaceParser, std::string_view(padded.data(), line.size()), inPlaceCapture, true);
        FUZZ_CHECK(inPlace == event, line);
        FUZZ_CHECK(inPlaceCapture.RuntimeDebug == capture.RuntimeDebug, line);

        checkOversized(line);
        checkScannedInPieces(line);
    }
    return 0;
}
