#pragma once
// The result of one read of the host's transcript and the records of its
// events (the decoding of a line into such an event: transcript_lines.h).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace tarnwell {

struct AttachmentMeta {
    std::string Type;
    std::string Name;
    std::string Path;
    std::string URI;
    std::string MimeType;
    json::Value Size;  // bounded; null when absent
    bool operator==(const AttachmentMeta&) const = default;
};

struct ToolRequest {
    std::string ToolCallID;
    std::string Name;
    json::Value Arguments;  // bounded; null when absent
    std::string Type;
    bool operator==(const ToolRequest&) const = default;
};

struct TranscriptEventData {
    std::string SessionID;
    std::string StartTime;
    json::Value Version;
    std::string Content;
    std::vector<AttachmentMeta> Attachments;
    std::string TurnID;
    std::string MessageID;
    std::vector<ToolRequest> ToolRequests;
    std::string ReasoningText;
    std::map<std::string, std::string> DiagnosticReasoning;
    std::string ToolCallID;
    std::string ToolName;
    json::Value Arguments;
    std::optional<bool> Success;
    std::string Error;
    json::Value ResultSummary;
    bool operator==(const TranscriptEventData&) const = default;
};

inline constexpr std::string_view kOversizedHandlingDecision = "summarized_from_safe_metadata";
inline constexpr std::string_view kOversizedReason =
    "raw transcript event exceeded the configured per-event safety limit before full JSON parsing";

struct OversizedEvent {
    std::string EventID;
    std::string EventType;
    std::int64_t ObservedBytes = 0;
    std::int64_t MaxBytes = 0;
    std::string HandlingDecision;
    std::string Reason;
    bool operator==(const OversizedEvent&) const = default;
};

struct TranscriptEvent {
    std::string Type;
    std::string ID;
    std::string Timestamp;
    std::string ParentID;
    std::optional<TranscriptEventData> Data;
    std::optional<OversizedEvent> Oversized;
    bool operator==(const TranscriptEvent&) const = default;
};

struct TranscriptRuntimeContext {
    std::string Producer;
    std::string CopilotVersion;
    std::string VSCodeVersion;
    bool operator==(const TranscriptRuntimeContext&) const = default;
};

struct TranscriptCapture {
    std::string Path;
    std::string ReadAt;
    std::string Status;
    std::string NoReadReason;
    std::int64_t OriginalBytes = 0;
    std::int64_t CapturedBytes = 0;
    std::int64_t MaxBytes = 0;
    std::int64_t MaxEvents = 0;
    std::int64_t OmittedEventCount = 0;
    std::map<std::string, std::int64_t> EventCounts;  // empty when no event is kept
    std::vector<TranscriptEvent> Events;
    std::optional<TranscriptRuntimeContext> RuntimeDebug;
    // Lines summarized as if over the per-line limit because decoding them
    // needed more memory than the process could get, and the largest one's
    // bytes: written nowhere, the event's warning tells of them.
    std::int64_t LinesSummarizedForMemory = 0;
    std::int64_t LargestSummarizedForMemory = 0;
    bool operator==(const TranscriptCapture&) const = default;
};

// The string fields a line that is not decoded is judged by: each the first
// string value of `"name":` found anywhere in the line's kept bytes, decoded,
// or empty.
struct UndecodedLineFields {
    std::string Type;
    std::string ID;
    std::string Timestamp;
    std::string ParentID;
    bool operator==(const UndecodedLineFields&) const = default;
};

// One such field found by a plain scan of text that arrives in pieces, so
// that a line too large to hold is judged as it is read: the name, and the
// value, may straddle two pieces.
class StringFieldScan {
public:
    explicit StringFieldScan(std::string_view field);
    void feed(std::string_view piece);
    // After the last piece: the value decoded, or empty text.
    std::string value() const;

private:
    enum class Stage { Name, Colon, Quote, Value, Closed, Failed };
    std::string needle_;  // the name in its quotes
    std::string tail_;    // while the name is looked for: the last bytes fed, fewer than the needle's
    std::string quoted_;  // the value with its quotes, as written
    bool escaped_ = false;  // the last byte of the value fed so far is a backslash
    Stage stage_ = Stage::Name;
};

// The four fields of one line, fed in pieces.
class UndecodedLineScan {
public:
    void feed(std::string_view piece);
    UndecodedLineFields fields() const;

private:
    StringFieldScan type_{"type"}, id_{"id"}, timestamp_{"timestamp"}, parentID_{"parentId"};
};

// The summary standing in for a line over the per-line limit, judged by a
// plain scan of its kept bytes: nothing when its type is one that is not
// kept.
std::optional<TranscriptEvent> buildOversizedDebugTranscriptEvent(std::string_view kept,
                                                                       std::int64_t observedBytes,
                                                                       std::int64_t maxBytes);
// The same from the fields that scan found.
std::optional<TranscriptEvent> buildOversizedDebugTranscriptEvent(const UndecodedLineFields& fields,
                                                                       std::int64_t observedBytes,
                                                                       std::int64_t maxBytes);

}  // namespace tarnwell
