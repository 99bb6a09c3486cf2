#include "review/closeout.h"

#include "base/clock.h"
#include "base/text.h"
#include "model/event.h"
#include "logs/audit_writer.h"
#include "logs/reviewed_slice.h"
#include "logs/session_log.h"
#include "review/judgment_normalization.h"
#include "review/judgment_readiness.h"
#include "review/log_trace.h"
#include "model/response.h"
#include "store/artifact_touches.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/root_turns.h"
#include "store/state_file.h"

namespace tarnwell {

namespace {

struct CloseoutAuditOutcome {
    AuditRecord Record;
    std::vector<std::string> Diagnostics;
};

constexpr std::string_view kUncapturedAnswerNote = "review answer not captured: ";

// The note of a judgment made by uncapturedReviewAnswer, or empty text. A
// captured answer cannot pass for one: its payload is the whole answer,
// which holds a record heading and a bullet on lines of their own.
std::string uncapturedAnswerNote(const Judgment& j) {
    if (!j.RawPayload.starts_with(kUncapturedAnswerNote) || j.RawPayload.find('\n') != std::string::npos) return {};
    return j.RawPayload;
}

bool validDisposition(std::string_view disposition) {
    return disposition == "skip" || disposition == "queue" || disposition == "record";
}

// The first failing check of the normalized judgment, or empty text.
std::string auditJudgmentDiagnosticReason(const Judgment& j, std::string_view sessionID) {
    if (!j.SessionID.empty() && j.SessionID != sessionID) {
        return "audit judgment session id did not match the current session";
    }
    if (isBlank(j.PlainLanguageReason)) return "audit judgment is missing a plain language reason";
    if (!validDisposition(j.Disposition)) return "audit judgment used an invalid disposition";
    if (!lessonsStopReady(j.PotentialLessons, j.Disposition)) return "audit judgment potential lessons were not ready";
    return {};
}

// The record of a closeout without a judgment ("not-started", "missing").
AuditRecord buildStopFinalizationFailureAuditRecord(std::string_view root, const State& st, std::string_view status,
                                                    std::string_view reason) {
    AuditRecord r;
    r.TS = utcNowISO();
    r.EntryType = "audit_closeout_abort";
    r.SessionID = st.SessionID;
    r.SessionLogPath = sessionLogPathForTurn(root, st.SessionID);
    r.CloseoutStatus = trimmed(status);
    r.CloseoutReason = trimmed(reason);
    r.ExpectedRootTurnID = st.CurrentRootTurnID;
    r.ReviewedSessionLogSlice = buildReviewedSessionLogSlice(r.SessionLogPath, nullptr);
    return r;
}

// Decides the outcome, builds its record and appends it to the session's
// audit log; the error is the append's.
Result<CloseoutAuditOutcome> stopFinalizationAuditOutcome(std::string_view root, std::string_view sessionID,
                                                          const State& st, ArtifactTouches& touches) {
    const std::string auditLogPath = auditLogPathForTurn(root, sessionID);
    CloseoutAuditOutcome out;
    if (!st.PendingSemanticJudgment) {
        const bool started = st.SelfLearningInvocationsStartedForTurn != 0;
        out.Record = buildStopFinalizationFailureAuditRecord(root, st, started ? "missing" : "not-started",
                                                             started ? kMissingJudgmentReason : kNotStartedReason);
        out.Diagnostics.push_back(out.Record.CloseoutReason);
    } else {
        const std::string observed = trimmed(st.PendingSemanticJudgment->RootTurnID);
        NormalizedJudgment normalized = finalizeHelperOwnedJudgment(root, st, *st.PendingSemanticJudgment);
        out.Record = std::move(normalized.Record);
        out.Diagnostics = std::move(normalized.Diagnostics);
        out.Record.ObservedRootTurnID = observed;
        if (std::string note = uncapturedAnswerNote(*st.PendingSemanticJudgment); !note.empty()) {
            // What normalization says of a judgment never read is beside the point.
            out.Diagnostics = {note};
            out.Record.CloseoutStatus = "invalid";
            out.Record.CloseoutReason = std::move(note);
        } else if (std::string check = auditJudgmentDiagnosticReason(*out.Record.Judgment, sessionID); !isBlank(check)) {
            out.Diagnostics.push_back(std::move(check));
            out.Record.CloseoutStatus = "invalid";
            out.Record.CloseoutReason = joinedDiagnostics(out.Diagnostics);
        } else {
            out.Record.CloseoutStatus = "accepted";
        }
    }
    TW_TRY(appendAuditRecordWithTrace(auditLogPath, out.Record, touches));
    return out;
}

// What is wrong with the session log after a cut-back, or empty text.
std::string sessionLogPurgeDiagnosticReason(std::string_view sessionLogPath, std::int64_t purgeTail) {
    // Read in pieces: after a failed cut-back the log may be larger than
    // the memory the process may take.
    auto file = fs::openFileToRead(sessionLogPath, fs::kMaxSessionLogBytes);
    if (!file && fs::isNotExist(file.error())) return "session log purge removed the retained log file";
    auto scan = file ? scanSessionLogFile(*file, purgeTail, 0) : Result<SessionLogScan>(fail(file.error()));
    if (!scan) return "session log purge check failed: " + scan.error().message;
    if (scan->Blank) return {};
    const std::size_t count = scan->Records;
    if (count == 0) return "session log purge left non-empty content with no readable session events";
    // The check holds the log to the tail the cut-back kept.
    const std::int64_t keep = effectivePurgeTail(purgeTail);
    if (count > static_cast<std::size_t>(keep)) {
        return "session log retained " + std::to_string(count) + " session events after purge; expected at most " +
               std::to_string(keep);
    }
    return {};
}
}  // namespace

Judgment uncapturedReviewAnswer(std::size_t answerBytes) {
    Judgment j;
    j.RawPayload = std::string(kUncapturedAnswerNote) + "the answer's " + std::to_string(answerBytes) +
                   " bytes exceed the " + std::to_string(kMaxReviewAnswerBytes) + " bytes taken in";
    return j;
}

std::string joinedDiagnostics(const std::vector<std::string>& diagnostics) {
    std::string out;
    for (const std::string& d : diagnostics) {
        if (!out.empty()) out.append("; ");
        out.append(d);
    }
    return out;
}

Status appendAuditRecord(std::string_view root, std::string_view sessionID, const AuditRecord& record) {
    return appendAuditRecordMarkdown(auditLogPathForTurn(root, sessionID), record);
}

HandledEvent finalizeSpentStopReview(std::string_view root, std::string_view sessionID, State& st,
                                     const SessionRuntimeSettings& settings, ArtifactTouches& touches) {
    const HookResponse response = continueResponse();

    auto outcome = stopFinalizationAuditOutcome(root, sessionID, st, touches);
    if (!outcome) return {response, outcome.error()};
    std::vector<std::string> diagnostics = std::move(outcome->Diagnostics);
    const AuditRecord& record = outcome->Record;

    // The review is closed out once its record is written: the state says
    // so before the session log is touched, so that a cut-back that fails,
    // or a process that dies during one, never leads the next Stop into a
    // second closeout and a second record for the turn. What goes wrong
    // with the log is reported, and the next closeout cuts it back.
    st.PendingSemanticJudgment.reset();
    st.ReviewRequestReservedForTurn = false;
    st.ReviewInProgress = false;
    st.FinalizedForTurn = diagnostics.empty();
    st.ReviewCompletedForTurn = record.Judgment.has_value();
    if (!diagnostics.empty()) {
        noteStopReviewAbort(st, joinedDiagnostics(diagnostics));
    } else {
        st.StopReviewAbortReason.clear();
    }
    Status saved = persistState(root, st);

    const std::size_t reviewDiagnostics = diagnostics.size();
    const std::string sessionLogPath = sessionLogPathForTurn(root, sessionID);
    const bool keepsLesson =
        record.CloseoutStatus == "accepted" && record.Judgment && hasKeptLesson(record.Judgment->PotentialLessons);
    if (keepsLesson) {
        // The lesson now lives in the instructions file; the evidence it came
        // from has served.
        Status emptied = emptySessionLogWithTrace(sessionLogPath, touches);
        if (!emptied) diagnostics.push_back(emptied.error().message);
    } else {
        Status cut = purgeSessionLogWithTrace(sessionLogPath, settings.PurgeTail, st.UserPromptIndex, touches);
        if (!cut) diagnostics.push_back(cut.error().message);
        if (std::string check = sessionLogPurgeDiagnosticReason(sessionLogPath, settings.PurgeTail); !isBlank(check)) {
            diagnostics.push_back(std::move(check));
        }
    }

    if (diagnostics.empty()) return {response, saved ? std::nullopt : std::optional<Error>(saved.error())};
    const std::string reason = joinedDiagnostics(diagnostics);
    if (diagnostics.size() > reviewDiagnostics) {
        // The log's trouble joins the reason; the turn stays as closed out.
        noteStopReviewAbort(st, reason);
        if (saved) saved = persistState(root, st);
    }
    if (!saved) return {response, saved.error()};
    return {response, makeError("closeout aborted: " + reason)};
}

}  // namespace tarnwell
