/*
 * Builds and renders the debug log's record for one hook event. buildDebugLogRecord reads the
 * transcript capture itself and passes it on to buildDebugLogRecordWithTranscript, which stamps
 * the UTC time and entry type, captures the hook, and gathers a DebugOnlyContext from the event,
 * state, loaded judgment, response and error. Rendering writes a "## Hook Debug:" heading and its
 * head bullets, then the Hook, transcript and Context subsections. appendDebugLogRecord renders
 * the body and the header from the same record and hands both to appendMarkdownLogRecord at the
 * session's debug log path.
 */
#include "logs/debug_log.h"

#include "base/clock.h"
#include "base/text.h"
#include "evidence/transcript_reader.h"
#include "logs/debug_transcript.h"
#include "markdown/writer.h"
#include "store/paths.h"

namespace tarnwell {

namespace {

// A level-3 subsection that closes with a blank line.
void renderHookMarkdown(std::string& b, const HookCapture& h) {
    b.append("### Hook\n");
    appendMarkdownBullet(b, "Timestamp", markdownInline(h.Timestamp));
    appendMarkdownBullet(b, "Hook Event", markdownInline(h.HookEventName));
    appendMarkdownBullet(b, "Transcript Path", markdownInline(h.TranscriptPath));
    appendMarkdownBullet(b, "Source", markdownInline(h.Source));
    appendMarkdownBullet(b, "Prompt", markdownMultilineAwareValue(h.Prompt));
    appendMarkdownBullet(b, "Tool Name", markdownInline(h.ToolName));
    // Tool input and response are arbitrary values and are handed over by address.
    appendMarkdownAnyBullet(b, "Tool Input", &h.ToolInput);
    appendMarkdownBullet(b, "Tool Use ID", markdownInline(h.ToolUseID));
    appendMarkdownAnyBullet(b, "Tool Response", &h.ToolResponse);
    appendMarkdownBullet(b, "Trigger", markdownInline(h.Trigger));
    appendMarkdownBullet(b, "Agent ID", markdownInline(h.AgentID));
    appendMarkdownBullet(b, "Agent Type", markdownInline(h.AgentType));
    appendMarkdownBoolBullet(b, "Stop Hook Active", h.StopHookActive);
    b.push_back('\n');
}

void renderVerboseContextMarkdown(std::string& b, const DebugOnlyContext& c) {
    b.append("### Context\n");
    appendMarkdownAnyBullet(b, "Hook Payload", &c.HookPayload);
    appendMarkdownAnyBullet(b, "Hook Model", &c.HookModel);
    // Each optional sub-record is passed as a pointer, null when absent, so the renderers leave it
    // out entirely.
    appendMarkdownTranscriptRuntimeContext(b, 0, "Transcript Runtime",
                                           c.TranscriptRuntime ? &*c.TranscriptRuntime : nullptr);
    appendMarkdownStateSnapshotContext(b, 0, "State Snapshot", c.StateSnapshot ? &*c.StateSnapshot : nullptr);
    appendMarkdownStringList(b, "Artifact Touches", c.ArtifactTouches);
    appendMarkdownBullet(b, "Loaded Judgment Disposition", markdownInline(c.LoadedJudgmentDisposition));
    appendMarkdownBullet(b, "Loaded Judgment Turn", markdownInline(c.LoadedJudgmentTurnID));
    appendMarkdownHookResponseContext(b, 0, "Hook Response", c.HookResponse ? &*c.HookResponse : nullptr);
    appendMarkdownBullet(b, "Error", markdownMultilineAwareValue(c.Error));
    b.push_back('\n');
}
}  // namespace

bool debugLoggingEnabledForHook(const SessionRuntimeSettings& settings, HookEventName name) {
    // Hooks of kind Other are never logged, even with Debug on.
    return settings.Debug && name != HookEventName::Other;
}

DebugOnlyContext buildDebugOnlyContext(const HookEvent& event, const State* st, const Judgment* loaded,
                                       const HookResponse& response, const Error* err,
                                       const TranscriptCapture* transcript,
                                       const std::vector<std::string>& touches) {
    // The response is always copied; a null state, judgment, error or transcript leaves its field
    // unset.
    DebugOnlyContext c;
    c.HookResponse = response;
    c.HookPayload = event.Payload;
    if (st != nullptr) c.StateSnapshot = *st;
    c.ArtifactTouches = touches;
    // The event's model goes through boundedDebugValue rather than being copied as it stands.
    c.HookModel = boundedDebugValue(event.Model);
    if (transcript != nullptr) c.TranscriptRuntime = transcript->RuntimeDebug;
    if (loaded != nullptr) {
        c.LoadedJudgmentDisposition = loaded->Disposition;
        c.LoadedJudgmentTurnID = loaded->RootTurnID;
    }
    // Only the error's message is kept.
    if (err != nullptr) c.Error = err->message;
    return c;
}

DebugLogRecord buildDebugLogRecordWithTranscript(const HookEvent& event, const State* st, const Judgment* loaded,
                                                 const HookResponse& response, const Error* err,
                                                 const TranscriptCapture* transcript,
                                                 const std::vector<std::string>& touches) {
    DebugLogRecord r;
    r.Hook = buildDebugHookCapture(event);
    r.TS = utcNowISO();
    r.EntryType = std::string(kHookDebugEntryType);
    // The transcript is stored on the record, and its RuntimeDebug also goes into the verbose
    // context.
    if (transcript != nullptr) r.Transcript = *transcript;
    r.VerboseContext = buildDebugOnlyContext(event, st, loaded, response, err, transcript, touches);
    return r;
}

DebugLogRecord buildDebugLogRecord(const HookEvent& event, const State* st, const Judgment* loaded,
                                   const HookResponse& response, const Error* err,
                                   const std::vector<std::string>& touches) {
    // The workspace is whatever nonBlank makes of the event's CWD.
    const std::string workspace = nonBlank(event.CWD);
    const TranscriptCapture transcript = readDebugTranscriptCapture(event, workspace, "", "");
    // The capture is a local, so it is passed by address only for the length of this call.
    return buildDebugLogRecordWithTranscript(event, st, loaded, response, err, &transcript, touches);
}

std::string renderDebugLogHeader(const DebugLogRecord& record) {
    const HookCapture& h = record.Hook;
    std::string b;
    b.append(kDebugLogTitle).append("\n\n");
    appendMarkdownBullet(b, "Format", markdownInline(kDebugLogFormat));
    appendMarkdownBullet(b, "Session", markdownInline(h.SessionID));
    appendMarkdownBullet(b, "Workspace", markdownInline(h.CWD));
    // The session log path is derived from the hook's CWD and session on each render, not taken
    // from the record.
    appendMarkdownBullet(b, "Session Log",
                         markdownInline(sessionLogPathForTurn(canonicalVeskariRootPath(h.CWD), h.SessionID)));
    return trimmed(b);
}

std::string renderDebugLogRecordMarkdown(const DebugLogRecord& record) {
    const HookCapture& h = record.Hook;
    std::string b;
    // The event name goes through markdownLineSafeText so that it stays on the heading line.
    b.append("## Hook Debug: ").append(markdownLineSafeText(h.HookEventName)).append("\n\n");
    appendMarkdownBullet(b, "Time", markdownInline(record.TS));
    appendMarkdownBullet(b, "Entry Type", markdownInline(record.EntryType));
    appendMarkdownBullet(b, "Session", markdownInline(h.SessionID));
    appendMarkdownBullet(b, "Workspace", markdownInline(h.CWD));
    b.push_back('\n');
    renderHookMarkdown(b, h);
    // The transcript and Context subsections appear only when the record holds them.
    if (record.Transcript) renderTranscriptMarkdown(b, *record.Transcript);
    if (record.VerboseContext) renderVerboseContextMarkdown(b, *record.VerboseContext);
    return markdownTrimmedWithLineFeed(b);
}

Status appendDebugLogRecord(std::string_view root, std::string_view sessionID, const DebugLogRecord& record) {
    const std::string body = renderDebugLogRecordMarkdown(record);
    const std::string header = renderDebugLogHeader(record);
    // The log path comes from the root and session given, not from the record.
    return appendMarkdownLogRecord(debugLogPathForTurn(root, sessionID), header, body);
}

}  // namespace tarnwell
