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

struct debugOnlyContext {
    json::Value HookPayload;  // bounded; null when the event has no keys
    json::Value HookModel;    // bounded; null when the event has no model
    std::optional<debugTranscriptRuntimeContext> TranscriptRuntime;
    std::optional<state> StateSnapshot;
    std::vector<std::string> ArtifactTouches;
    std::string LoadedJudgmentDisposition;
    std::string LoadedJudgmentTurnID;
    std::optional<hookResponse> HookResponse;
    std::string Error;
    bool operator==(const debugOnlyContext&) const = default;
};

struct debugLogRecord {
    std::string TS;
    std::string EntryType;
    debugHookCapture Hook;
    std::optional<debugTranscriptCapture> Transcript;
    std::optional<debugOnlyContext> VerboseContext;
    bool operator==(const debugLogRecord&) const = default;
};

// The debug switch: the "debug" setting is on and the event is one the
// program handles.
bool debugLoggingEnabledForHook(const sessionRuntimeSettings& settings, HookEventName name);

// The record of an event whose transcript has been read (capture may be
// null). State, judgment and error are null when there is none.
debugLogRecord buildDebugLogRecordWithTranscript(const HookEvent& event, const state* st, const judgment* loaded,
                                                 const hookResponse& response, const Error* err,
                                                 const debugTranscriptCapture* transcript,
                                                 const std::vector<std::string>& touches);
// The same for an event whose transcript has not been read: it is read here
// from its start.
debugLogRecord buildDebugLogRecord(const HookEvent& event, const state* st, const judgment* loaded,
                                   const hookResponse& response, const Error* err,
                                   const std::vector<std::string>& touches);
debugOnlyContext buildDebugOnlyContext(const HookEvent& event, const state* st, const judgment* loaded,
                                       const hookResponse& response, const Error* err,
                                       const debugTranscriptCapture* transcript,
                                       const std::vector<std::string>& touches);

// Renders the record and appends it to the session's debug log, behind the
// log's header when the log is blank. File errors come back unwrapped.
Status appendDebugLogRecord(std::string_view root, std::string_view sessionID, const debugLogRecord& record);

// The records of the context section. Each writes its collection header at
// the indent and its bullets one level deeper, and nothing for a null record.
void appendMarkdownTranscriptRuntimeContext(std::string& b, int indent, std::string_view label,
                                            const debugTranscriptRuntimeContext* context);
void appendMarkdownStateSnapshotContext(std::string& b, int indent, std::string_view label, const state* snapshot);
void appendMarkdownHookResponseContext(std::string& b, int indent, std::string_view label,
                                       const hookResponse* response);

// Header without a final line feed; record with exactly one.
std::string renderDebugLogHeader(const debugLogRecord& record);
std::string renderDebugLogRecordMarkdown(const debugLogRecord& record);

}  // namespace tarnwell
