#include "shell/dispatcher.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "evidence/transcript_reader.h"
#include "evidence/turn_evidence.h"
#include "logs/audit_reader.h"
#include "logs/debug_log.h"
#include "review/closeout.h"
#include "review/out_of_date.h"
#include "review/review_request.h"
#include "review/review_tracking.h"
#include "shell/session_load.h"
#include "review/stop_review.h"
#include "store/artifact_touches.h"
#include "store/bootstrap.h"
#include "os/boundary.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/root_turns.h"
#include "store/state_file.h"

namespace tarnwell {

bool loggingOnlySmokeMode() {
    const char* raw = std::getenv("VESKARI_LOGGING_ONLY_SMOKE");
    if (raw == nullptr) return false;
    std::string v = toLowerAscii(trimSpace(raw));
    return v == "1" || v == "on" || v == "yes" || v == "true";
}

namespace {

// A failure before the event's branch ends the event: a Stop is blocked
// with the bootstrap reason, any other event goes on; nothing is persisted.
// A Stop that the host sends again after a block is let through: the
// failure is still there, so blocking it too would keep the agent from
// ever finishing its answer.
HandledEvent endedEarly(const HookEvent& event, bool isStop, const Error& err) {
    const bool block = isStop && !activeStopReviewGate(event);
    return {block ? blockStopResponse(bootstrapBlockedReason(err)) : continueResponse(), err};
}

// The warning for transcript lines too large to decode in the memory the
// process could get: their events stand as summaries, as lines over the
// per-line limit do.
Error transcriptSummarizedForMemory(const TranscriptCapture& c) {
    const std::string largest = std::to_string(c.LargestSummarizedForMemory);
    if (c.LinesSummarizedForMemory == 1) {
        return makeError("transcript: a line of " + largest + " bytes was summarized for want of memory");
    }
    return makeError("transcript: " + std::to_string(c.LinesSummarizedForMemory) +
                     " lines were summarized for want of memory, the largest of " + largest + " bytes");
}

// The review subagent's answer arrives as the launch call's tool response.
// One too large to keep is not read at all; its closeout says so.
void captureReviewAnswer(State& st, const HookEvent& event, std::string_view sessionID) {
    if (!isExpectedSelfLearningLaunchTool(event)) return;
    if (!event.ToolResponse.isString()) return;
    const std::string_view trimmedAnswer = trimSpace(event.ToolResponse.string);
    if (trimmedAnswer.empty()) return;
    if (trimmedAnswer.size() > kMaxReviewAnswerBytes) {
        st.PendingSemanticJudgment = uncapturedReviewAnswer(trimmedAnswer.size());
        return;
    }
    std::string answer(trimmedAnswer);
    std::optional<AuditRecord> record = parseLatestAuditMarkdownCandidateRecord(answer, sessionID);
    if (!record || !record->Judgment) return;
    record->Judgment->RawPayload = answer;
    st.PendingSemanticJudgment = std::move(record->Judgment);
}

}  // namespace

HandledEvent handleEvent(const HookEvent& event) {
    HookResponse response = continueResponse();

    // Without a workspace, a session and an event name nothing is touched.
    std::string workspace = trimmed(event.CWD);
    const std::string& sessionID = event.SessionID;
    const HookEventName eventName = event.Kind;
    if (workspace.empty() || sessionID.empty() || event.Name.empty()) return {response, std::nullopt};
    const bool isStop = eventName == HookEventName::Stop;

    // The workspace may hold links to anywhere (a cloned repository can
    // carry them): whatever this event writes, creates or removes stays
    // inside the workspace's real folder.
    const fs::WriteConfinement confinement(cleanPath(workspace));

    // An installation marked out of date only logs.
    if (StaleBinary stale = isBinaryStale(); stale.Stale) {
        return {handleStaleBinaryEvent(event, stale.Detail), std::nullopt};
    }

    // The program's folder in the workspace.
    auto root = resolveVeskariRoot(workspace);
    if (!root) return endedEarly(event, isStop, root.error());

    // The folder, the settings, the session's state file, the ignore file,
    // the purge of stale files and the instructions' markers, before anything
    // reads them.
    BootstrapResult boot = ensureVeskariBootstrap(workspace, *root, sessionID);
    if (!boot.Outcome) {
        HandledEvent ended = endedEarly(event, isStop, boot.Outcome.error());
        if (debugLoggingEnabledForHook(boot.Settings, eventName)) {
            // The bootstrap's error is the one worth reporting.
            (void)appendDebugLogRecord(*root, sessionID,
                                       buildDebugLogRecord(event, nullptr, nullptr, ended.Response,
                                                           &boot.Outcome.error(), {}));
        }
        return ended;
    }
    const SessionRuntimeSettings settings = boot.Settings;

    // State: a session with no state saved yet starts a fresh one, and so
    // does a state that cannot be loaded, silently, save for a state file
    // too large to read: that one held a session's turns and budget, and
    // the event's warning names it. Other load errors are
    // not reported; a state that came back with one (the audit log could
    // not be read for the judgment) is still used. The
    // judgment (loaded.Judgment, never beside an error) only ever serves the
    // debug record, so the audit log is read only when one will be written:
    // the debug switch is taken here, before the load.
    const bool debugOn = debugLoggingEnabledForHook(settings, eventName);
    LoadedSession loaded = loadSessionStateAndJudgment(*root, sessionID, debugOn);
    State st;
    std::optional<Error> stateLost;
    if (loaded.State) {
        st = std::move(*loaded.State);
    } else {
        if (loaded.Err && loaded.Err->sysErrno == EFBIG) {
            stateLost = wrapError("session state started over", *loaded.Err);
        }
        st = newState(event);
        if (eventName != HookEventName::SessionStart) st.MidSessionJoin = true;
    }

    // A state that starts over takes the event's session and workspace.
    if (st.SessionID.empty()) st.SessionID = sessionID;
    if (st.CWD.empty()) st.CWD = workspace;

    // The event's own time, or now when the host sent none, stamps the state.
    std::string eventTime = event.Timestamp;
    if (eventTime.empty()) eventTime = utcNowISO();
    if (st.StartedAt.empty()) st.StartedAt = eventTime;
    st.LastEventAt = eventTime;

    // Whether the event belongs to the review rather than to the turn.
    const ReviewAction action = selfLearningSuppressionForEvent(st, event);

    // A prompt opens the next root turn; any other event finds one open.
    if (eventName == HookEventName::UserPromptSubmit && action != ReviewAction::EvidenceOmitted) {
        noteUserPromptSubmitted(st);
    } else {
        ensureCurrentRootTurn(st);
    }

    // The turn's logs exist before anything is appended to them. From here
    // on, each operation on the session log or the audit log notes itself in
    // the event's one collector of touches, which the debug record shows.
    ArtifactTouches touches;
    Status files = ensureCurrentTurnRuntimeFiles(*root, st, settings, touches);
    if (!files) return endedEarly(event, isStop, files.error());

    // The transcript: read from the session's cursor and move the cursor, for
    // every event that got this far, suppressed or not. Only the debug
    // record shows how many events before the cursor were left out.
    TranscriptReadOptions readOptions;
    readOptions.Omitted = debugOn ? OmittedCount::Exact : OmittedCount::AnyIsEnough;
    const TranscriptCapture transcript =
        readDebugTranscriptCapture(event, st.CWD, st.DebugTranscriptPath, st.DebugTranscriptLastEventID, readOptions);
    updateDebugTranscriptCursor(st, transcript);
    std::optional<Error> summarizedForMemory;
    if (transcript.LinesSummarizedForMemory > 0) summarizedForMemory = transcriptSummarizedForMemory(transcript);

    // The event and the transcript go into the turn's evidence, unless the
    // event belongs to the review.
    if (sessionEvidenceCaptureAllowed(action, event)) absorbSessionTurnEvidence(st, event, &transcript);

    auto save = [&]() { return persistState(*root, st); };

    // The event's branch; its response and error are final after it.
    auto runBranch = [&]() -> HandledEvent {
        // Events of an active review.
        if (action == ReviewAction::ReviewStarted) {
            markSelfLearningReviewStarted(st, event, eventTime);
            // Given at every start of the review agent, also when no request
            // file exists: it tells the agent where its target is recorded.
            HookSpecificOutput context;
            context.HookEventName = event.Name;
            context.AdditionalContext =
                selfLearningSubagentAdditionalContext(st.CWD, selfLearningReviewRequestPath(*root, sessionID));
            response.HookSpecificOutput = std::move(context);
            return handledWithStatus(response, save());
        }
        if (action == ReviewAction::ReviewEnded) {
            markSelfLearningReviewEnded(st, event, eventTime);
            return handledWithStatus(response, save());
        }
        if (action == ReviewAction::EvidenceOmitted) {
            (void)save();  // a failed save here is not worth a warning
            return {response, std::nullopt};
        }

        // Any other event, by its name.
        if (eventName == HookEventName::SessionStart || eventName == HookEventName::UserPromptSubmit) {
            Status cleared = clearSelfLearningReviewRequest(*root, sessionID);
            if (!cleared) return {response, cleared.error()};
            return handledWithStatus(response, save());
        }
        if (eventName == HookEventName::PreToolUse || eventName == HookEventName::PreCompact ||
            eventName == HookEventName::SubagentStart || eventName == HookEventName::SubagentStop) {
            return handledWithStatus(response, save());
        }
        if (eventName == HookEventName::PostToolUse) {
            captureReviewAnswer(st, event, sessionID);
            return handledWithStatus(response, save());
        }
        if (isStop) {
            noteRootStopEndsSelfLearningReview(st);
            StopReviewContext ctx{*root, sessionID, workspace, eventTime, settings, loggingOnlySmokeMode(),
                                  [&](const State& s) { return persistState(*root, s); }, {}};
            return runStopReviewGates(ctx, event, st, touches);
        }
        // Any other name: answered, not persisted.
        return {response, std::nullopt};
    };
    HandledEvent result = runBranch();
    // Told ahead of the branch's own error, each in the one warning line.
    for (std::optional<Error>* note : {&stateLost, &summarizedForMemory}) {
        if (!*note) continue;
        if (result.Err) (*note)->message += "; " + result.Err->message;
        result.Err = std::move(*note);
    }

    // The debug record shows the event as it ended. Its own failure is
    // reported only when nothing else went wrong.
    if (debugOn) {
        const Judgment* shownJudgment = !loaded.Err && loaded.Judgment ? &*loaded.Judgment : nullptr;
        const Error* err = result.Err ? &*result.Err : nullptr;
        Status appended = appendDebugLogRecord(
            *root, sessionID,
            buildDebugLogRecordWithTranscript(event, &st, shownJudgment, result.Response, err, &transcript, touches.lines()));
        if (!appended && !result.Err) result.Err = appended.error();
    }
    return result;
}

}  // namespace tarnwell
