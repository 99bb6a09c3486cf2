/*
 * Tests finalizeSpentStopReview, the Stop-time closeout of a spent review, along with the plain
 * audit append. Each case lays out a root, a session log and a reviewed State carrying a pending
 * judgment. It then calls the closeout with a StopReviewContext whose Save persists that state.
 * The checks cover the response, the error, the audit log with record times masked, what is left
 * of the session log, the artifact touch lines, the turn's flags and the saved state. A
 * BeforeSessionLogSwap hook simulates a record arriving mid-closeout, and directories placed at
 * file paths make writes fail.
 */
#include "review/closeout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>

#include "base/text.h"
#include "logs/audit_writer.h"
#include "logs/session_log.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/state_file.h"
#include "support/review_judgments.h"
#include "support/state_fixture.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::lessonOf;
using support::noWriteAnswer;
using support::readText;
using support::selectedLessonAnswer;
using support::TempDir;
using support::writeText;

// One handoff block per turn, each naming the transcript event it reached.
std::string handoff(int turn, std::string_view extra = "") {
    // Builds one handoff block. Its turn id only has the right width for single-digit turns: turn
    // 3 gives "turn-00003" and event "ev-3", the ids that sliceOf expects.
    return "## Session Event: Stop Review Handoff (turn-0000" + std::to_string(turn) + ")\n\n### Evidence\n" +
           "- Last Rendered Event ID: `ev-" + std::to_string(turn) + "`\n" + std::string(extra);
}
// Joins the blocks with kSessionLogSeparator. The countdown puts extraOnLast on the final block
// only: for {1, 2, 3}, left goes 2, 1, 0, so only turn 3 gets it.
std::string logOf(std::initializer_list<int> turns, std::string_view extraOnLast = "") {
    std::string s;
    int left = static_cast<int>(turns.size());
    for (int t : turns) {
        if (!s.empty()) s += kSessionLogSeparator;
        s += handoff(t, --left == 0 ? extraOnLast : "");
    }
    return s;
}

// The turn under review: prompt 3, review reserved, started once and ended,
// not closed out yet; a case sets the answer. Every other field of the
// shared state rides along, and the closeout must leave it as it was.
State reviewedState(std::string sessionID = "s1") {
    // Starts from a fully populated state, so any field the closeout changes by mistake shows up
    // in the comparison with the expected state.
    State st = support::populatedState();
    st.SessionID = std::move(sessionID);
    st.PendingSemanticJudgment.reset();
    // One started invocation means the review was launched; the not-started case sets this back to
    // 0.
    st.SelfLearningInvocationsStartedForTurn = 1;
    st.FinalizedForTurn = false;
    st.StopReviewAbortReason.clear();
    return st;
}

// A position of 0 means no event was read, and its event id stays empty. For example, sliceOf(log,
// 1, 3) gives first id "ev-1" and last id "ev-3".
ReviewedSessionLogSlice sliceOf(const std::string& log, std::int64_t first, std::int64_t last) {
    return {"full-current-session-log", log, first, last, first == 0 ? "" : "ev-" + std::to_string(first),
            last == 0 ? "" : "ev-" + std::to_string(last)};
}

// The record of a closeout that found no judgment to record, for the turn
// under review.
AuditRecord abortRecord(const std::string& log, std::string status, std::string reason,
                        ReviewedSessionLogSlice slice) {
    AuditRecord r;
    r.TS = "2026-01-01T00:00:00Z";  // any time: records are compared without theirs
    r.EntryType = "audit_closeout_abort";
    r.SessionID = "s1";
    r.SessionLogPath = log;
    r.CloseoutStatus = std::move(status);
    r.CloseoutReason = std::move(reason);
    // Every closeout in these tests reviews turn-00003.
    r.ExpectedRootTurnID = "turn-00003";
    r.ReviewedSessionLogSlice = std::move(slice);
    return r;
}

// The record of a judgment that normalization leaves as answered, bound to
// the session and turn under review.
AuditRecord judgmentRecord(const std::string& log, Judgment answer, std::string status, std::string reason,
                           ReviewedSessionLogSlice slice) {
    AuditRecord r = abortRecord(log, std::move(status), std::move(reason), std::move(slice));
    r.EntryType = "audit_judgment";
    // The observed turn keeps what the answer itself named, trimmed, before the judgment is
    // rebound to s1 and turn-00003. The case with an answer from another turn depends on this.
    r.ObservedRootTurnID = trimmed(answer.RootTurnID);
    answer.SessionID = "s1";
    answer.RootTurnID = "turn-00003";
    r.Judgment = std::move(answer);
    return r;
}

// The header is rendered from the first record only, and every later record follows a "---"
// separator. An empty list gives an empty string, meaning no audit log was written.
std::string auditLogOf(const std::vector<AuditRecord>& records) {
    std::string s;
    for (const AuditRecord& r : records) {
        if (s.empty()) {
            s = renderAuditLogHeader(r) + "\n\n---\n\n";
        } else {
            s += "\n---\n\n";
        }
        s += renderAuditRecordMarkdown(r);
    }
    return support::maskedRecordTimes(s);
}

// "@LOG@", "@AUDIT@" and "@STATE@" stand for the session's files; "*" in an
// expected text stands for a file layer's error message.
std::string expand(std::string text, const std::string& log, const std::string& audit) {
    // The log path is substituted first and then the audit path.
    return support::replaceAll(support::replaceAll(std::move(text), "@LOG@", log), "@AUDIT@", audit);
}
// Every character other than '*' becomes a \xHH escape, so dots and slashes in paths match
// literally; for example "a.b" becomes \x61\x2e\x62. '*' becomes [^;]+, so a wildcard cannot run
// across a "; " between diagnostics. regex_match requires the whole text to match.
bool matches(const std::string& got, const std::string& pattern) {
    std::string re;
    for (char c : pattern) {
        if (c == '*') {
            re += "[^;]+";
        } else {
            re += std::string("\\x") + "0123456789abcdef"[(c >> 4) & 15] + "0123456789abcdef"[c & 15];
        }
    }
    return std::regex_match(got, std::regex(re));
}

// The Stop's context for a closeout of the session's review, saving the
// state where the program keeps it.
StopReviewContext stopOf(const std::string& root, const std::string& sessionID) {
    StopReviewContext ctx;
    ctx.Root = root;
    ctx.SessionID = sessionID;
    // A purge tail of 2 keeps the last two turn blocks; the touch lines name it as "purge-tail-2".
    ctx.Settings.PurgeTail = 2;
    // Save captures root by value and writes the state where loadPersistedState later finds it.
    ctx.Save = [root](const State& st) { return persistState(root, st); };
    return ctx;
}

// When several diagnostics apply, the closeout joins them with "; ", and the cases build their
// expected reasons the same way.
constexpr std::string_view kNotSelectedDiag = "agent payload did not select a lesson for a write-bearing disposition";
constexpr std::string_view kLessonsNotReady = "audit judgment potential lessons were not ready";
constexpr std::string_view kScopeDiag =
    "helper normalized reviewed evidence scope to preserve helper-owned path invariants";

// One closeout per row: the state it finds, the audit record it appends,
// the session log it leaves, the turn's flags and the error it gives. What
// goes wrong with the session log is reported without reopening the turn,
// whose record is written: a reopened turn would be closed out, and
// recorded, a second time.
TEST(StopCloseout, OutcomesAndWhatTheyLeave) {
    // Each closeout that appends its record reports that append first and the session log action
    // second.
    const std::string appended = "append audit-log ok: @AUDIT@";
    const std::string cutBack = "purge-tail-2 session-log ok: @LOG@";
    struct Case {
        const char* what;
        // The pending judgment is built from the log path, since the answers refer to the session
        // log they reviewed.
        std::function<std::optional<Judgment>(const std::string& log)> pending;
        std::int64_t started = 1;
        std::string stateSession = "s1";
        std::string eventSession = "s1";
        // An optional compared with "/" is false when it is empty, so the setup below handles the
        // three kinds of log separately.
        std::optional<std::string> logBefore;  // none: no session log; "/": a folder in its place
        std::function<std::vector<AuditRecord>(const std::string& log)> wantRecords;
        std::optional<std::string> wantLog;  // none: as before
        bool wantFinalized;
        bool wantCompleted;
        std::string wantAbortReason;
        std::vector<std::string> wantTouches;
    };
    const auto none = [](const std::string&) -> std::optional<Judgment> { return std::nullopt; };
    const Case cases[] = {
        {"accepted, keeps a selected ready lesson: the log is emptied",
         [](const std::string& log) { return selectedLessonAnswer(log); }, 1, "s1", "s1", logOf({1, 2, 3}),
         [](const std::string& log) {
             // The accepted judgment is recorded unchanged. Its kept lesson empties the log, and
             // the slice covers events 1 to 3.
             return std::vector{judgmentRecord(log, selectedLessonAnswer(log), "accepted", "", sliceOf(log, 1, 3))};
         },
         "", true, true, "", {appended, "lesson-emission-empty session-log ok: @LOG@"}},
        {"accepted without a lesson: the log is cut back to the last two turns",
         [](const std::string& log) { return noWriteAnswer(log); }, 1, "s1", "s1", logOf({1, 2, 3}),
         [](const std::string& log) {
             return std::vector{judgmentRecord(log, noWriteAnswer(log), "accepted", "", sliceOf(log, 1, 3))};
         },
         logOf({2, 3}), true, true, "", {appended, cutBack}},
        {"invalid: a lesson Selected with a capital is kept by no one; cut back, never emptied",
         [](const std::string& log) {
             Judgment j = selectedLessonAnswer(log);
             // The decision must be spelled "selected" in lower case. With a capital, no lesson is
             // selected and the lessons are not ready, so two diagnostics make the judgment
             // invalid. The log is then cut back rather than emptied, and the turn stays open but
             // completed.
             j.PotentialLessons[0].Decision = "Selected";
             return j;
         },
         1, "s1", "s1", logOf({1, 2, 3}),
         [](const std::string& log) {
             Judgment j = selectedLessonAnswer(log);
             j.PotentialLessons[0].Decision = "Selected";
             return std::vector{judgmentRecord(log, j, "invalid",
                                               std::string(kNotSelectedDiag) + "; " + std::string(kLessonsNotReady),
                                               sliceOf(log, 1, 3))};
         },
         logOf({2, 3}), false, true, std::string(kNotSelectedDiag) + "; " + std::string(kLessonsNotReady),
         {appended, cutBack}},
        {"accepted with a normalization diagnostic: recorded as accepted, the turn stays open",
         [](const std::string& log) {
             Judgment j = selectedLessonAnswer(log);
             // Normalization restores the evidence scope's path, so the expected record is the
             // unmodified answer. Its diagnostic still keeps the turn unfinalized while the review
             // counts as completed.
             j.ReviewedEvidenceScope->SessionLogPath = ".github/.veskari/s1-log.md";
             return j;
         },
         1, "s1", "s1", logOf({1, 2, 3}),
         [](const std::string& log) {
             return std::vector{judgmentRecord(log, selectedLessonAnswer(log), "accepted", "", sliceOf(log, 1, 3))};
         },
         "", false, true, std::string(kScopeDiag), {appended, "lesson-emission-empty session-log ok: @LOG@"}},
        {"missing: the review ran but no answer was captured", none, 1, "s1", "s1", logOf({1, 2, 3}),
         [](const std::string& log) {
             // With no judgment, an abort record is written instead of a judgment record, and the
             // review is neither finalized nor completed.
             return std::vector{abortRecord(log, "missing", std::string(kMissingJudgmentReason), sliceOf(log, 1, 3))};
         },
         logOf({2, 3}), false, false, std::string(kMissingJudgmentReason), {appended, cutBack}},
        {"not-started: the review was reserved and never launched", none, 0, "s1", "s1", logOf({1, 2, 3}),
         [](const std::string& log) {
             return std::vector{abortRecord(log, "not-started", std::string(kNotStartedReason), sliceOf(log, 1, 3))};
         },
         logOf({2, 3}), false, false, std::string(kNotStartedReason), {appended, cutBack}},
        {"an answer of another session and turn is bound to this one",
         [](const std::string& log) {
             Judgment j = noWriteAnswer(log);
             j.SessionID = "s2";
             j.RootTurnID = "turn-00001";
             return j;
         },
         1, "s1", "s1", logOf({1, 2, 3}),
         [](const std::string& log) {
             Judgment j = noWriteAnswer(log);
             // The expected record keeps the answer's own turn as the observed turn, while
             // judgmentRecord binds the judgment to s1 and turn-00003.
             j.RootTurnID = "turn-00001";
             return std::vector{judgmentRecord(log, j, "accepted", "", sliceOf(log, 1, 3))};
         },
         logOf({2, 3}), true, true, "", {appended, cutBack}},
        {"a state saved under another spelling of the event's session id",
         [](const std::string& log) { return noWriteAnswer(log); }, 1, "s 1", "s-1", logOf({1, 2, 3}),
         [](const std::string& log) {
             // The files are named after the event's session, but the state's session "s 1" does
             // not match it. The record is therefore invalid, and both its session id and the
             // judgment's carry "s 1".
             AuditRecord r = judgmentRecord(log, noWriteAnswer(log), "invalid",
                                            "audit judgment session id did not match the current session",
                                            sliceOf(log, 1, 3));
             r.SessionID = r.Judgment->SessionID = "s 1";
             return std::vector{r};
         },
         logOf({2, 3}), false, true, "audit judgment session id did not match the current session",
         {appended, cutBack}},
        {"a cut-back that finds no log",
         [](const std::string& log) { return noWriteAnswer(log); }, 1, "s1", "s1", std::nullopt,
         [](const std::string& log) {
             // With no log there is nothing to slice, so both positions are 0. The error joins the
             // purge failure with the closeout's own reason.
             return std::vector{judgmentRecord(log, noWriteAnswer(log), "accepted", "", sliceOf(log, 0, 0))};
         },
         std::nullopt, true, true,
         "purge session log: @LOG@ does not exist; session log purge removed the retained log file",
         {appended, "purge-tail-2 session-log error: @LOG@ (purge session log: @LOG@ does not exist)"}},
        {"a cut-back that cannot read the log",
         [](const std::string& log) { return noWriteAnswer(log); }, 1, "s1", "s1", "/",
         [](const std::string& log) {
             // A directory in the log's place fails the read. The wildcards take whatever the file
             // layer reports, and the directory is left in place.
             return std::vector{judgmentRecord(log, noWriteAnswer(log), "accepted", "", sliceOf(log, 0, 0))};
         },
         std::nullopt, true, true, "read session log for purge: *; session log purge check failed: *",
         {appended, "purge-tail-2 session-log error: @LOG@ (read session log for purge: *)"}},
        {"an emptying that cannot replace the log",
         [](const std::string& log) { return selectedLessonAnswer(log); }, 1, "s1", "s1", "/",
         [](const std::string& log) {
             // Emptying replaces the log, which fails with the directory in the way; any message
             // is accepted.
             return std::vector{judgmentRecord(log, selectedLessonAnswer(log), "accepted", "", sliceOf(log, 0, 0))};
         },
         std::nullopt, true, true, "*", {appended, "lesson-emission-empty session-log error: @LOG@ (*)"}},
        {"the purge check passes a session-event heading quoted in a fenced value",
         [](const std::string& log) { return noWriteAnswer(log); }, 1, "s1", "s1",
         logOf({1, 2, 3}, "- Output:\n```text\n## Session Event: quoted\n```\n"),
         [](const std::string& log) {
             return std::vector{judgmentRecord(log, noWriteAnswer(log), "accepted", "", sliceOf(log, 1, 3))};
         },
         logOf({2, 3}, "- Output:\n```text\n## Session Event: quoted\n```\n"), true, true, "",
         {appended, cutBack}},
        {"the purge check finds only a heading quoted in a fenced value",
         [](const std::string& log) { return noWriteAnswer(log); }, 1, "s1", "s1",
         "notes\n```text\n## Session Event: quoted\n```\n",
         [](const std::string& log) {
             // With only a fenced heading there are no readable events. The log is left as it was
             // and the diagnostic keeps the turn completed.
             return std::vector{judgmentRecord(log, noWriteAnswer(log), "accepted", "", sliceOf(log, 0, 0))};
         },
         "notes\n```text\n## Session Event: quoted\n```\n", true, true,
         "session log purge left non-empty content with no readable session events", {appended, cutBack}},
        {"the purge check finds text but no session event",
         [](const std::string& log) { return noWriteAnswer(log); }, 1, "s1", "s1", "notes of someone\n\n",
         [](const std::string& log) {
             // The trailing blank line is dropped, so "notes of someone\n\n" is left as "notes of
             // someone\n" together with the diagnostic.
             return std::vector{judgmentRecord(log, noWriteAnswer(log), "accepted", "", sliceOf(log, 0, 0))};
         },
         "notes of someone\n", true, true, "session log purge left non-empty content with no readable session events",
         {appended, cutBack}},
        {"a cut-back that leaves only white space is fine",
         [](const std::string& log) { return noWriteAnswer(log); }, 1, "s1", "s1", " \n\t\n",
         [](const std::string& log) {
             // Only white space remains, so the log becomes empty and no diagnostic is given.
             return std::vector{judgmentRecord(log, noWriteAnswer(log), "accepted", "", sliceOf(log, 0, 0))};
         },
         "", true, true, "", {appended, cutBack}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string root = dir.file(".github/.veskari");
        ASSERT_TRUE(fs::makeDirectories(root));
        // The paths follow the event's session id, which is what the closeout writes to even when
        // the state names another session.
        const std::string log = sessionLogPathForTurn(root, c.eventSession);
        const std::string audit = auditLogPathForTurn(root, c.eventSession);
        if (c.logBefore == "/") {
            std::filesystem::create_directories(log);
        } else if (c.logBefore) {
            writeText(log, *c.logBefore);
        }
        State st = reviewedState(c.stateSession);
        st.SelfLearningInvocationsStartedForTurn = c.started;
        st.PendingSemanticJudgment = c.pending(log);
        // The expected state is copied before the call; only the review's fields are adjusted
        // afterwards.
        State want = st;
        ArtifactTouches touches;

        HandledEvent got = finalizeSpentStopReview(stopOf(root, c.eventSession), st, touches);

        // The response is continue in every case, whether or not the closeout failed.
        EXPECT_EQ(got.Response, continueResponse());
        const std::string wantAbort = expand(c.wantAbortReason, log, audit);
        if (wantAbort.empty()) {
            EXPECT_FALSE(got.Err) << got.Err->message;
        } else {
            ASSERT_TRUE(got.Err);
            EXPECT_TRUE(matches(got.Err->message, "closeout aborted: " + wantAbort)) << got.Err->message;
        }
        // An empty record list expects an empty text, which is what readText returns when no audit
        // log exists.
        EXPECT_EQ(support::maskedRecordTimes(readText(audit)), auditLogOf(c.wantRecords(log)));
        if (c.wantLog) {
            EXPECT_EQ(readText(log), *c.wantLog);
        } else if (c.logBefore == "/") {
            EXPECT_TRUE(std::filesystem::is_directory(log));
        } else {
            EXPECT_FALSE(support::exists(log));
        }
        ASSERT_EQ(touches.lines().size(), c.wantTouches.size());
        for (std::size_t i = 0; i < touches.lines().size(); ++i) {
            EXPECT_TRUE(matches(touches.lines()[i], expand(c.wantTouches[i], log, audit))) << touches.lines()[i];
        }

        // Only the review's flags move; the rest of the turn stays as it was.
        want.PendingSemanticJudgment.reset();
        want.ReviewRequestReservedForTurn = false;
        want.ReviewInProgress = false;
        want.FinalizedForTurn = c.wantFinalized;
        want.ReviewCompletedForTurn = c.wantCompleted;
        // The abort reason may carry a file layer's message, so it is copied from the result here
        // and checked by pattern on the next line.
        want.StopReviewAbortReason = st.StopReviewAbortReason;
        EXPECT_TRUE(matches(st.StopReviewAbortReason, wantAbort)) << st.StopReviewAbortReason;
        EXPECT_EQ(st, want);
        auto saved = loadPersistedState(root, c.eventSession);
        ASSERT_TRUE(saved && *saved);
        // The saved state must equal the one left in memory, which shows the closeout saved after
        // its last change.
        EXPECT_EQ(**saved, st);
    }
}

// The closeout answers for the log it wrote. A record appended while it
// cuts the log back, or empties it, is carried over and counts against no
// tail: a tail already at the purge tail plus that record is no
// diagnostic. And a kept lesson empties a log too large to be read, which
// no cut-back can shrink.
TEST(StopCloseout, AnswersForTheLogItWroteNotForWhatCameMeanwhile) {
    SessionLogRecord late;
    late.EntryType = "turn_handoff";
    late.HookEventName = "Stop";
    late.RootTurnID = "turn-00004";
    // The late handoff belongs to turn 4 and is appended through the BeforeSessionLogSwap hook
    // while the closeout rewrites the log.
    const std::string lateBlock = renderSessionLogRecordMarkdown(late);
    struct Case {
        const char* what;
        bool keepsLesson;
        std::function<void(const std::string& log)> prepare;
        bool appendAtSwap;
        std::string wantLog;
        std::string wantTouch;
    };
    const Case cases[] = {
        {"a cut-back to a tail already at the purge tail, a record appended meanwhile", false,
         [](const std::string& log) { writeText(log, logOf({2, 3})); }, true,
         logOf({2, 3}) + std::string(kSessionLogSeparator) + lateBlock, "purge-tail-2 session-log ok: "},
        {"an emptying, a record appended meanwhile", true,
         [](const std::string& log) { writeText(log, logOf({1, 2, 3})); }, true, lateBlock,
         "lesson-emission-empty session-log ok: "},
        {"an emptying of a log too large to be read", true,
         [](const std::string& log) {
             writeText(log, logOf({1, 2, 3}));
             // A sparse file one byte past kMaxSessionLogBytes cannot be read, yet a kept lesson
             // still empties it.
             std::filesystem::resize_file(log, fs::kMaxSessionLogBytes + 1);
         },
         false, "", "lesson-emission-empty session-log ok: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string root = dir.file(".github/.veskari");
        const std::string log = sessionLogPathForTurn(root, "s1");
        c.prepare(log);
        State st = reviewedState();
        st.PendingSemanticJudgment = c.keepsLesson ? selectedLessonAnswer(log) : noWriteAnswer(log);
        StopReviewContext ctx = stopOf(root, "s1");
        int swaps = 0;
        if (c.appendAtSwap) {
            // The hook captures by reference, and the swaps count shows that it ran exactly once.
            ctx.BeforeSessionLogSwap = [&] {
                ++swaps;
                EXPECT_TRUE(appendSessionLogRecordMarkdown(log, late));
            };
        }
        ArtifactTouches touches;

        HandledEvent got = finalizeSpentStopReview(ctx, st, touches);

        EXPECT_FALSE(got.Err) << got.Err->message;
        EXPECT_EQ(swaps, c.appendAtSwap ? 1 : 0);
        EXPECT_TRUE(st.FinalizedForTurn);
        EXPECT_EQ(st.StopReviewAbortReason, "");
        EXPECT_EQ(readText(log), c.wantLog);
        ASSERT_EQ(touches.lines().size(), 2u);
        // The second touch line names the log action, followed by the log's path.
        EXPECT_EQ(touches.lines()[1], c.wantTouch + log);
    }
}

// A turn left open after a judgment finds its closeout pending again at the
// next Stop: that closeout has no judgment left and records it as missing.
TEST(StopCloseout, ASecondStopOfAnOpenTurnRecordsTheJudgmentMissing) {
    TempDir dir;
    const std::string root = dir.file(".github/.veskari");
    const std::string log = sessionLogPathForTurn(root, "s1");
    writeText(log, logOf({1, 2, 3}));
    Judgment invalid = noWriteAnswer(log);
    // "keep" is not a valid disposition, so the judgment is recorded as invalid with two
    // diagnostics and the turn stays open.
    invalid.Disposition = "keep";
    State st = reviewedState();
    st.PendingSemanticJudgment = invalid;

    ArtifactTouches touches;
    HandledEvent first = finalizeSpentStopReview(stopOf(root, "s1"), st, touches);
    ASSERT_TRUE(first.Err);
    EXPECT_EQ(first.Err->message,
              "closeout aborted: agent payload did not select a lesson for a write-bearing disposition; audit "
              "judgment used an invalid disposition");
    EXPECT_TRUE(st.ReviewCompletedForTurn);
    EXPECT_FALSE(st.FinalizedForTurn);

    // The same state is closed out again. Its pending judgment was used up by the first call, so
    // this closeout records it as missing and the completed flag falls back to false.
    HandledEvent second = finalizeSpentStopReview(stopOf(root, "s1"), st, touches);
    ASSERT_TRUE(second.Err);
    EXPECT_EQ(second.Err->message, "closeout aborted: " + std::string(kMissingJudgmentReason));
    EXPECT_FALSE(st.ReviewCompletedForTurn);
    EXPECT_FALSE(st.FinalizedForTurn);
    EXPECT_EQ(st.StopReviewAbortReason, kMissingJudgmentReason);

    EXPECT_EQ(support::maskedRecordTimes(readText(auditLogPathForTurn(root, "s1"))),
              auditLogOf({judgmentRecord(log, invalid, "invalid",
                                         std::string(kNotSelectedDiag) + "; audit judgment used an invalid disposition",
                                         sliceOf(log, 1, 3)),
                          abortRecord(log, "missing", std::string(kMissingJudgmentReason),
                                      {"full-current-session-log", log, 1, 2, "ev-2", "ev-3"})}));
    // The second closeout cuts back a log that already holds two turns, so it is left unchanged.
    EXPECT_EQ(readText(log), logOf({2, 3}));
}

// A record that cannot be appended ends the closeout: nothing else is
// touched. A state that cannot be saved afterwards is what gets reported.
TEST(StopCloseout, FailedAuditAppendAndFailedSave) {
    for (bool auditBlocked : {true, false}) {
        SCOPED_TRACE(auditBlocked ? "audit log blocked" : "state file blocked");
        TempDir dir;
        const std::string root = dir.file(".github/.veskari");
        const std::string log = sessionLogPathForTurn(root, "s1");
        writeText(log, logOf({1, 2, 3}));
        const std::string blocked = auditBlocked ? auditLogPathForTurn(root, "s1") : statePath(root, "s1");
        // A directory at the file's path makes that write fail.
        std::filesystem::create_directories(blocked);
        // The reviewed state has no pending judgment, so the closeout tries to record a missing
        // judgment.
        State st = reviewedState();
        const State before = st;
        ArtifactTouches touches;

        HandledEvent got = finalizeSpentStopReview(stopOf(root, "s1"), st, touches);

        EXPECT_EQ(got.Response, continueResponse());
        ASSERT_TRUE(got.Err);
        // The error is the file failure naming the blocked path, not a closeout abort.
        EXPECT_EQ(got.Err->message.find("closeout aborted"), std::string::npos) << got.Err->message;
        EXPECT_NE(got.Err->message.find(blocked), std::string::npos) << got.Err->message;
        if (auditBlocked) {
            // When the append fails, the state is unchanged, the log is untouched and no state
            // file is saved; the single touch line starts with the append error.
            EXPECT_EQ(st, before);
            EXPECT_EQ(readText(log), logOf({1, 2, 3}));
            EXPECT_FALSE(support::exists(statePath(root, "s1")));
            ASSERT_EQ(touches.lines().size(), 1u);
            EXPECT_EQ(touches.lines()[0].rfind("append audit-log error: " + blocked, 0), 0u) << touches.lines()[0];
        } else {
            // The outcome is recorded and the log cut back; the state file
            // keeps the turn pending, so a later Stop closes it out again.
            EXPECT_EQ(st.StopReviewAbortReason, kMissingJudgmentReason);
            EXPECT_EQ(readText(log), logOf({2, 3}));
            EXPECT_NE(readText(auditLogPathForTurn(root, "s1")).find("- Closeout Status: `missing`"),
                      std::string::npos);
        }
    }
}

// The plain append used while the program is out of date: the session's own
// audit log, no touch.
TEST(StopCloseout, PlainAuditAppend) {
    TempDir dir;
    const std::string root = dir.file(".github/.veskari");
    ASSERT_TRUE(fs::makeDirectories(root));
    AuditRecord r;
    r.TS = "2026-03-01T10:00:00Z";
    r.EntryType = "stale_binary_skip";
    // The slash in the session id becomes a dash in the file name, as the path read below shows.
    r.SessionID = "s/1";
    ASSERT_TRUE(appendAuditRecord(root, "s/1", r));
    // The new file holds the header, a separator and the record: the same layout auditLogOf gives
    // for a single record, compared here without masking.
    EXPECT_EQ(readText(root + "/s-1-audit.md"), renderAuditLogHeader(r) + "\n\n---\n\n" + renderAuditRecordMarkdown(r));
}

}  // namespace
}  // namespace tarnwell
