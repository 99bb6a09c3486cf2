#include "review/closeout.h"

#include <optional>

#include "base/clock.h"
#include "base/text.h"
#include "model/event.h"
#include "logs/audit_reader.h"
#include "logs/audit_writer.h"
#include "logs/reviewed_slice.h"
#include "logs/session_log.h"
#include "review/judgment_normalization.h"
#include "review/judgment_readiness.h"
#include "review/log_trace.h"
#include "review/review_words.h"
#include "model/response.h"
#include "store/artifact_touches.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/root_turns.h"

namespace tarnwell {

namespace {

struct CloseoutAuditOutcome {
    CloseoutStatus Status = CloseoutStatus::Invalid;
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

// The record of a closeout without a judgment ("not-started", "missing").
AuditRecord buildStopFinalizationFailureAuditRecord(const State& st, CloseoutStatus status, std::string_view reason,
                                                    const CloseoutFindings& found) {
    AuditRecord r;
    r.TS = found.Now;
    r.EntryType = std::string(kAuditCloseoutAbortEntryType);
    r.SessionID = st.SessionID;
    r.SessionLogPath = found.SessionLogPath;
    r.CloseoutStatus = std::string(word(status));
    r.CloseoutReason = trimmed(reason);
    r.ExpectedRootTurnID = st.CurrentRootTurnID;
    r.ReviewedSessionLogSlice = buildReviewedSessionLogSlice(found.SessionLogPath, nullptr, found.SessionLog);
    return r;
}

// The closeout's outcome and its record, from what it found; reads and
// writes nothing. sessionID is the event's.
CloseoutAuditOutcome stopFinalizationAuditOutcome(std::string_view sessionID, const State& st,
                                                  const CloseoutFindings& found) {
    CloseoutAuditOutcome out;
    if (!st.PendingSemanticJudgment) {
        const bool started = st.SelfLearningInvocationsStartedForTurn != 0;
        out.Status = started ? CloseoutStatus::Missing : CloseoutStatus::NotStarted;
        out.Record = buildStopFinalizationFailureAuditRecord(
            st, out.Status, started ? kMissingJudgmentReason : kNotStartedReason, found);
        out.Diagnostics.push_back(out.Record.CloseoutReason);
        return out;
    }
    const std::string observed = trimmed(st.PendingSemanticJudgment->RootTurnID);
    NormalizedJudgment normalized = finalizeHelperOwnedJudgment(st, *st.PendingSemanticJudgment, found);
    out.Record = std::move(normalized.Record);
    out.Diagnostics = std::move(normalized.Diagnostics);
    out.Record.ObservedRootTurnID = observed;
    if (std::string note = uncapturedAnswerNote(*st.PendingSemanticJudgment); !note.empty()) {
        // What normalization says of a judgment never read is beside the point.
        out.Diagnostics = {note};
        out.Status = CloseoutStatus::Invalid;
        out.Record.CloseoutReason = std::move(note);
    } else if (std::string check = auditJudgmentDiagnosticReason(*out.Record.Judgment, sessionID); !isBlank(check)) {
        out.Diagnostics.push_back(std::move(check));
        out.Status = CloseoutStatus::Invalid;
        out.Record.CloseoutReason = joinedDiagnostics(out.Diagnostics);
    } else {
        out.Status = CloseoutStatus::Accepted;
    }
    out.Record.CloseoutStatus = std::string(word(out.Status));
    return out;
}

// What is wrong with the session log after a cut-back, or empty text. Of a
// log the cut-back wrote, only its first `tailBytes` are its own: records
// appended while it ran, carried over behind them, or since, are not what
// it kept. After a failed cut-back the whole log is read.
std::string sessionLogPurgeDiagnosticReason(std::string_view sessionLogPath, std::int64_t purgeTail,
                                            std::optional<std::uint64_t> tailBytes) {
    // Read in pieces: after a failed cut-back the log may be larger than
    // the memory the process may take.
    auto file = fs::openFileToRead(sessionLogPath, fs::kMaxSessionLogBytes);
    if (!file && fs::isNotExist(file.error())) return "session log purge removed the retained log file";
    auto scan =
        file ? scanSessionLogFile(*file, purgeTail, 0, tailBytes) : Result<SessionLogScan>(fail(file.error()));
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

HandledEvent finalizeSpentStopReview(const StopReviewContext& ctx, State& st, ArtifactTouches& touches) {
    const HookResponse response = continueResponse();

    // Read: the session log is scanned once, before anything is written,
    // for the reviewed slice whichever record the closeout comes to.
    CloseoutFindings found;
    found.SessionLogPath = sessionLogPathForTurn(ctx.Root, st.SessionID);
    found.SessionLog = scanReviewedSessionLog(found.SessionLogPath);
    found.Now = utcNowISO();

    // Decide.
    CloseoutAuditOutcome outcome = stopFinalizationAuditOutcome(ctx.SessionID, st, found);
    std::vector<std::string> diagnostics = std::move(outcome.Diagnostics);
    const AuditRecord& record = outcome.Record;

    // Write: the record first; without it the review is not closed out.
    if (Status appended = appendAuditRecordWithTrace(auditLogPathForTurn(ctx.Root, ctx.SessionID), record, touches);
        !appended) {
        return {response, appended.error()};
    }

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
    Status saved = ctx.Save(st);

    const std::size_t reviewDiagnostics = diagnostics.size();
    const std::string sessionLogPath = sessionLogPathForTurn(ctx.Root, ctx.SessionID);
    const bool keepsLesson = outcome.Status == CloseoutStatus::Accepted && record.Judgment &&
                             hasKeptLesson(record.Judgment->PotentialLessons);
    if (keepsLesson) {
        // The lesson now lives in the instructions file; the evidence it came
        // from has served.
        Status emptied = emptySessionLogWithTrace(sessionLogPath, touches, ctx.BeforeSessionLogSwap);
        if (!emptied) diagnostics.push_back(emptied.error().message);
    } else {
        auto cut = purgeSessionLogWithTrace(sessionLogPath, ctx.Settings.PurgeTail, st.UserPromptIndex, touches,
                                            ctx.BeforeSessionLogSwap);
        if (!cut) diagnostics.push_back(cut.error().message);
        if (std::string check = sessionLogPurgeDiagnosticReason(sessionLogPath, ctx.Settings.PurgeTail,
                                                                cut ? std::optional(*cut) : std::nullopt);
            !isBlank(check)) {
            diagnostics.push_back(std::move(check));
        }
    }

    if (diagnostics.empty()) return {response, saved ? std::nullopt : std::optional<Error>(saved.error())};
    const std::string reason = joinedDiagnostics(diagnostics);
    if (diagnostics.size() > reviewDiagnostics) {
        // The log's trouble joins the reason; the turn stays as closed out.
        noteStopReviewAbort(st, reason);
        if (saved) saved = ctx.Save(st);
    }
    if (!saved) return {response, saved.error()};
    return {response, makeError("closeout aborted: " + reason)};
}

}  // namespace tarnwell
