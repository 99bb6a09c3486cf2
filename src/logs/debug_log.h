#pragma once
// The opt-in debug log: with the "debug" setting on, every handled hook event
// leaves one markdown record in the session's debug log, showing the
// normalized event, the event's transcript read and the context the event
// ended with (payload, state, touched logs, loaded judgment, response,
// error). People read it; the program never does.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "evidence/hook_values.h"
#include "evidence/transcript_records.h"
#include "json/value.h"
#include "model/judgment.h"
#include "model/response.h"
#include "model/state.h"
#include "logs/markdown_log.h"
#include "store/settings.h"

namespace tarnwell {

inline constexpr std::string_view kDebugLogTitle = "# Veskari Debug Log";
inline constexpr std::string_view kDebugLogFormat = "veskari-session-debug-log-v1";
inline constexpr std::string_view kHookDebugEntryType = "hook_debug";
// Between the header and the first record, and between two records.
inline constexpr std::string_view kDebugLogHeaderSeparator = kLogHeaderSeparator;
inline constexpr std::string_view kDebugLogRecordSeparator = kLogRecordSeparator;

struct DebugOnlyContext {
    json::Value HookPayload;  // bounded; null when the event has no keys
    json::Value HookModel;    // bounded; null when the event has no model
    std::optional<TranscriptRuntimeContext> TranscriptRuntime;
    std::optional<State> StateSnapshot;
    std::vector<std::string> ArtifactTouches;
    std::string LoadedJudgmentDisposition;
    std::string LoadedJudgmentTurnID;
    std::optional<tarnwell::HookResponse> HookResponse;
    std::string Error;
    bool operator==(const DebugOnlyContext&) const = default;
};

struct DebugLogRecord {
    std::string TS;
    std::string EntryType;
    HookCapture Hook;
    std::optional<TranscriptCapture> Transcript;
    std::optional<DebugOnlyContext> VerboseContext;
    bool operator==(const DebugLogRecord&) const = default;
};

// The debug switch: the "debug" setting is on and the event is one the
// program handles.
bool debugLoggingEnabledForHook(const SessionRuntimeSettings& settings, HookEventName name);

// The record of an event whose transcript has been read (capture may be
// null). State, judgment and error are null when there is none.
DebugLogRecord buildDebugLogRecordWithTranscript(const HookEvent& event, const State* st, const Judgment* loaded,
                                                 const HookResponse& response, const Error* err,
                                                 const TranscriptCapture* transcript,
                                                 const std::vector<std::string>& touches);
// The same for an event whose transcript has not been read: it is read here
// from its start.
DebugLogRecord buildDebugLogRecord(const HookEvent& event, const State* st, const Judgment* loaded,
                                   const HookResponse& response, const Error* err,
                                   const std::vector<std::string>& touches);
DebugOnlyContext buildDebugOnlyContext(const HookEvent& event, const State* st, const Judgment* loaded,
                                       const HookResponse& response, const Error* err,
                                       const TranscriptCapture* transcript,
                                       const std::vector<std::string>& touches);

// Renders the record and appends it to the session's debug log, behind the
// log's header when the log is blank. File errors come back unwrapped.
Status appendDebugLogRecord(std::string_view root, std::string_view sessionID, const DebugLogRecord& record);

// The records of the context section. Each writes its collection header at
// the indent and its bullets one level deeper, and nothing for a null record.
void appendMarkdownTranscriptRuntimeContext(std::string& b, int indent, std::string_view label,
                                            const TranscriptRuntimeContext* context);
void appendMarkdownStateSnapshotContext(std::string& b, int indent, std::string_view label, const State* snapshot);
void appendMarkdownHookResponseContext(std::string& b, int indent, std::string_view label,
                                       const HookResponse* response);

// Header without a final line feed; record with exactly one.
std::string renderDebugLogHeader(const DebugLogRecord& record);
std::string renderDebugLogRecordMarkdown(const DebugLogRecord& record);

}  // namespace tarnwell
