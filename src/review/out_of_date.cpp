/*
 * Detects the out-of-date marker in the environment and, while it is set, answers each hook event
 * by appending log records and loading no session state. isBinaryStale reads and trims the marker,
 * and its detail text flows into every record and message built below. handleStaleBinaryEvent
 * resolves the root from the event's trimmed cwd and loads settings only to decide on the debug
 * record. It always tries the session record, adds an audit closeout record for a Stop, and then
 * lets the event continue.
 */
#include "review/out_of_date.h"

#include <cstdlib>

#include "base/clock.h"
#include "base/text.h"
#include "logs/audit_reader.h"
#include "review/closeout.h"
#include "review/review_words.h"
#include "store/paths.h"
#include "store/settings.h"

namespace tarnwell {

namespace {

// Shared by the debug and session records, so both logs tag the event alike; the audit record
// takes the closeout-abort type instead.
constexpr std::string_view kStaleBinaryEntryType = "stale_binary_skip";

std::string staleBinaryReason(std::string_view detail) {
    return "binary out of date: " + std::string(detail) + "; rebuild with scripts/build_tarnwell.sh";
}

std::string staleBinaryStopMessage(std::string_view detail) {
    return "Veskari skipped its review because the session helper is out of date \u2014 " + std::string(detail) +
           ". Run scripts/build_tarnwell.sh to rebuild.";
}

SessionLogRecord buildStaleBinarySessionRecord(std::string_view hookEventName) {
    SessionLogRecord r;
    r.EntryType = std::string(kStaleBinaryEntryType);
    r.HookEventName = std::string(hookEventName);
    return r;
}

AuditRecord buildStaleBinaryAuditRecord(std::string_view sessionID, std::string_view detail) {
    AuditRecord r;
    r.TS = utcNowISO();
    r.EntryType = std::string(kAuditCloseoutAbortEntryType);
    r.SessionID = std::string(sessionID);
    // The audit log records the closeout status as the "skipped" word, with the marker's detail
    // carried in the reason text.
    r.CloseoutStatus = std::string(word(CloseoutStatus::Skipped));
    r.CloseoutReason = staleBinaryReason(detail);
    return r;
}
}  // namespace

StaleBinary isBinaryStale() {
    // An unset variable leaves the default result: not stale, with an empty detail.
    const char* raw = std::getenv("VESKARI_BINARY_STALE");
    StaleBinary result;
    if (raw == nullptr) return result;
    result.Detail = trimmed(raw);
    // Only non-blank text marks the program out of date: "  " trims to empty and stays not stale,
    // while " old " gives Stale true with Detail "old".
    result.Stale = !result.Detail.empty();
    return result;
}

DebugLogRecord buildStaleBinaryDebugRecord(const HookEvent& event, std::string_view detail) {
    DebugLogRecord r;
    r.TS = utcNowISO();
    r.EntryType = std::string(kStaleBinaryEntryType);
    r.Hook.Timestamp = event.Timestamp;
    r.Hook.CWD = event.CWD;
    r.Hook.SessionID = event.SessionID;
    r.Hook.HookEventName = event.Name;
    r.Hook.Source = "stale binary: " + std::string(detail);
    return r;
}

// No bootstrap, no state load or save, no transcript read: the event only
// leaves its log records.
HookResponse handleStaleBinaryEvent(const HookEvent& event, const std::string& detail) {
    const std::string workspace = trimmed(event.CWD);
    const std::string& sessionID = event.SessionID;
    const bool isStop = event.Kind == HookEventName::Stop;

    // An out-of-date program only leaves a trace: a log it cannot write
    // must not hold the agent up, so every failure here is dropped.
    if (!workspace.empty() && !sessionID.empty()) {
        // With no resolvable root nothing is logged, but the event is still answered below.
        if (auto root = resolveVeskariRoot(workspace)) {
            // The settings fall back to defaults, so the debug decision is made even when they
            // cannot be read.
            const SessionRuntimeSettings settings = loadSessionRuntimeSettingsOrDefault(*root);
            if (debugLoggingEnabledForHook(settings, event.Kind)) {
                (void)appendDebugLogRecord(*root, sessionID, buildStaleBinaryDebugRecord(event, detail));
            }
            (void)appendSessionLogRecord(*root, sessionID, buildStaleBinarySessionRecord(event.Name));
            // Only a Stop closes the turn out in the audit log, and the closeout is recorded as
            // skipped.
            if (isStop) (void)appendAuditRecord(*root, sessionID, buildStaleBinaryAuditRecord(sessionID, detail));
        }
    }

    // A Stop is never blocked here; it continues and carries the rebuild message for the user.
    if (isStop) return continueResponseWithSystemMessage(staleBinaryStopMessage(detail));
    return continueResponse();
}

}  // namespace tarnwell
