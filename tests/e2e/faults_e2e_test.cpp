// A full disk at each of the program's writes that matter, inputs larger
// than the program keeps, and memory running out: the event reports one
// warning line and still answers, what the files held before stays as it
// was (no half record, no temporary file), and the next event goes on
// (once there is room again) as if nothing had happened.
//
// The full disk is a small tmpfs; where mounting is refused the cases skip.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logs/session_log.h"
#include "store/paths.h"
#include "store/settings.h"
#include "store/state_file.h"
#include "support/responses.h"
#include "support/review_answer.h"
#include "support/run_binary.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::kContinue;
using support::readText;
using support::RunResult;
using support::SmallDisk;
using support::TempDir;

constexpr std::string_view kNoSpace = "No space left on device";

// A session whose every turn is reviewable: each prompt is answered in the
// transcript before its Stop, and every turn is due for review. The texts
// are long, so a turn's handoff spans a few pages of the session log.
struct FaultSession {
    TempDir dir;
    std::string ws = dir.file("ws");
    std::string root = canonicalVeskariRootPath(ws);
    std::string transcript = dir.file("host/transcript.jsonl");

    void reviewEveryTurn(std::int64_t purgeTail = 5) const {
        SessionRuntimeSettings settings;
        settings.ReviewFrequency = 1;
        settings.PurgeTail = purgeTail;
        support::writeText(sessionSettingsPath(root), marshalSettingsWithHelp(settings));
    }

    // Appended as the host appends, without reading back what the file holds
    // (some tests' transcripts run to tens of MiB).
    void hostWrites(const std::string& line) const {
        std::filesystem::create_directories(std::filesystem::path(transcript).parent_path());
        std::ofstream(transcript, std::ios::binary | std::ios::app) << line << '\n';
    }

    RunResult send(const std::string& fields, const support::RunOptions& options = {}) const {
        return support::runProgram(TARNWELL_BINARY, support::sessionEventJson(fields, ws, transcript), options);
    }

    RunResult prompt(int turn) const {
        const std::string n = std::to_string(turn);
        const std::string request = "Turn " + n + ": tidy the parser. " + std::string(3000, 'p');
        hostWrites(R"({"type":"user.message","id":"u)" + n + R"(","data":{"content":")" + request + "\"}}");
        return send(R"("hook_event_name":"UserPromptSubmit","prompt":")" + request + "\"");
    }

    RunResult stop(int turn) const {
        const std::string n = std::to_string(turn);
        hostWrites(R"({"type":"assistant.message","id":"a)" + n + R"(","data":{"messageId":"m)" + n +
                   R"(","content":"Tidied, turn )" + n + ". " + std::string(3000, 'a') + "\"}}");
        return send(R"("hook_event_name":"Stop","stop_hook_active":false,"timestamp":"stop-)" + n + "\"");
    }

    // A turn whose Stop is blocked for review; the review agent runs and
    // answers (by default: it keeps no lesson).
    void reviewRuns(int turn, std::string answerText = {}) const {
        ASSERT_EQ(prompt(turn).err, "");
        RunResult blocked = stop(turn);
        ASSERT_NE(blocked.out.find(R"("decision":"block")"), std::string::npos) << blocked.out << blocked.err;
        const std::string agent = R"(,"agent_id":"rev-)" + std::to_string(turn) +
                                  R"(","agent_type":"Veskari Self Learning Agent")";
        if (answerText.empty()) answerText = support::noLessonReviewAnswer(logPath(), auditPath());
        const std::string answer = support::jsonQuoted(answerText);
        for (const std::string& fields : {
                 R"("hook_event_name":"SubagentStart")" + agent,
                 R"("hook_event_name":"SubagentStop")" + agent,
                 R"("hook_event_name":"PostToolUse","tool_name":"runSubagent",)"
                 R"("tool_input":{"agentName":"Veskari Self Learning Agent"},"tool_response":)" + answer,
             }) {
            ASSERT_EQ(send(fields).err, "") << fields;
        }
    }

    // The host's Stop after the review: it closes the review out.
    RunResult closeout() const { return send(R"("hook_event_name":"Stop","stop_hook_active":true)"); }

    // A whole reviewed turn, closed out cleanly.
    void reviewedTurn(int turn) const {
        reviewRuns(turn);
        RunResult r = closeout();
        ASSERT_EQ(r.out, kContinue);
        ASSERT_EQ(r.err, "");
        ASSERT_TRUE(saved().FinalizedForTurn);
    }

    std::string statePath() const { return tarnwell::statePath(root, "s1"); }
    std::string logPath() const { return sessionLogPathForTurn(root, "s1"); }
    std::string auditPath() const { return auditLogPathForTurn(root, "s1"); }
    std::string requestPath() const { return selfLearningReviewRequestPath(root, "s1"); }
    State saved() const { return parseState(readText(statePath())).value(); }
    std::size_t handoffs() const { return countSessionEventBlocks(readText(logPath())); }

    // The file lives on the disk given, through a link inside the workspace.
    void keepOn(const SmallDisk& disk, const std::string& file) const {
        std::filesystem::create_directories(root);
        std::filesystem::create_symlink(disk.path + "/" + std::filesystem::path(file).filename().string(), file);
    }

    void expectNoTemporaryFile() const {
        const std::string tree = support::listTree(ws);
        EXPECT_EQ(tree.find(".tmp-"), std::string::npos) << tree;
    }
};

// Exactly one warning line, for the event and session, saying what failed.
void expectOneWarning(const RunResult& r, std::string_view event, std::string_view start, std::string_view cause) {
    const std::string head = "Veskari session logger [" + std::string(event) + "] session=s1 warning: " + std::string(start);
    EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.status, 0);
}

#define SKIP_WITHOUT(disk) \
    if (!(disk).mounted()) GTEST_SKIP() << "no small disk to fill (" << (disk).refusal << ")"

TEST(FullDisk, StateSave) {
    FaultSession s;
    SmallDisk disk(s.ws + "/.github", 1 << 20);
    SKIP_WITHOUT(disk);
    ASSERT_EQ(s.prompt(1).err, "");
    const std::string before = readText(s.statePath());

    disk.fill();
    RunResult r = s.send(R"("hook_event_name":"PreToolUse","tool_name":"read_file","timestamp":"while-full")");
    EXPECT_EQ(r.out, kContinue);
    expectOneWarning(r, "PreToolUse", "write persisted state: write temp file: ", kNoSpace);
    EXPECT_EQ(readText(s.statePath()), before);
    s.expectNoTemporaryFile();

    disk.release();
    RunResult next = s.send(R"("hook_event_name":"PreToolUse","tool_name":"read_file","timestamp":"with-room")");
    EXPECT_EQ(next.out, kContinue);
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(s.saved().LastEventAt, "with-room");
}

// The session log lives on a disk of its own (through a link inside the
// workspace), so the state saved with the handoff still fits and only the
// handoff's append meets the full disk, part way through the record.
TEST(FullDisk, HandoffAppend) {
    FaultSession s;
    SmallDisk disk(s.ws + "/log-disk", 1 << 20);
    SKIP_WITHOUT(disk);
    s.keepOn(disk, s.logPath());
    s.reviewEveryTurn();
    s.reviewedTurn(1);
    ASSERT_EQ(s.prompt(2).err, "");
    const std::string before = readText(s.logPath());
    ASSERT_EQ(s.handoffs(), 1u);

    disk.fill();
    RunResult r = s.stop(2);
    EXPECT_EQ(r.out, R"({"continue":true,"systemMessage":"Veskari skipped its final review for this response )"
                     R"(because the review evidence could not be recorded safely."})");
    expectOneWarning(r, "Stop", "write " + s.logPath() + ": ", kNoSpace);
    EXPECT_EQ(readText(s.logPath()), before) << "no part of the handoff stays";
    EXPECT_FALSE(support::exists(s.requestPath()));
    const State skipped = s.saved();
    EXPECT_TRUE(skipped.FinalizedForTurn);
    EXPECT_EQ(skipped.StopReviewAbortReason.rfind("session log Stop handoff could not be written before Stop closeout: ", 0),
              0u);

    disk.release();
    ASSERT_EQ(s.prompt(3).err, "");
    RunResult next = s.stop(3);
    EXPECT_NE(next.out.find(R"("decision":"block")"), std::string::npos) << next.out;
    EXPECT_EQ(next.err, "");
    const std::string after = readText(s.logPath());
    EXPECT_EQ(after.rfind(before + std::string(kSessionLogSeparator) + "## Session Event: Stop Review Handoff (turn-00003)\n", 0), 0u);
    EXPECT_EQ(s.handoffs(), 2u);
}

// A disk with blocks to spare but no free file slot: the handoff goes into
// the log, which is there already, while neither the review request nor the
// Stop's state can be made anew. The state file keeps the turn as its prompt
// left it, not yet handed off for review.
TEST(FullDisk, ReviewRequestWrite) {
    FaultSession s;
    SmallDisk disk(s.ws + "/.github", 1 << 20, 64);
    SKIP_WITHOUT(disk);
    s.reviewEveryTurn();
    s.reviewedTurn(1);
    ASSERT_EQ(s.prompt(2).err, "");
    ASSERT_FALSE(support::exists(s.requestPath()));
    const std::string prompted = readText(s.statePath());

    disk.takeFileSlots(0);
    RunResult r = s.stop(2);
    EXPECT_EQ(r.out, R"({"continue":true,"systemMessage":"Veskari skipped its final review for this response )"
                     R"(because the review request could not be recorded safely."})");
    expectOneWarning(r, "Stop", "persist review request: create temp file: ", kNoSpace);
    EXPECT_FALSE(support::exists(s.requestPath()));
    s.expectNoTemporaryFile();
    EXPECT_EQ(s.handoffs(), 2u);
    EXPECT_EQ(readText(s.statePath()), prompted);

    disk.release();
    ASSERT_EQ(s.prompt(3).err, "");
    RunResult next = s.stop(3);
    EXPECT_NE(next.out.find(R"("decision":"block")"), std::string::npos) << next.out;
    EXPECT_EQ(next.err, "");
    EXPECT_NE(readText(s.requestPath()).find(R"("root_turn_id": "turn-00003")"), std::string::npos);
    EXPECT_TRUE(s.saved().ReviewRequestReservedForTurn);
}

// The audit log lives on a disk of its own; the closeout's record meets the
// full disk part way. The closeout stops right there: nothing is cut back,
// cleared or saved, so the next Stop closes the same review out again.
TEST(FullDisk, AuditAppend) {
    FaultSession s;
    SmallDisk disk(s.ws + "/audit-disk", 1 << 20);
    SKIP_WITHOUT(disk);
    s.keepOn(disk, s.auditPath());
    s.reviewEveryTurn();
    s.reviewedTurn(1);
    s.reviewRuns(2);
    const std::string audit = readText(s.auditPath()), log = readText(s.logPath()), st = readText(s.statePath());

    disk.fill();
    RunResult r = s.closeout();
    EXPECT_EQ(r.out, kContinue);
    expectOneWarning(r, "Stop", "write " + s.auditPath() + ": ", kNoSpace);
    EXPECT_EQ(readText(s.auditPath()), audit) << "no part of the record stays";
    EXPECT_EQ(readText(s.logPath()), log);
    EXPECT_EQ(readText(s.statePath()), st);

    disk.release();
    RunResult next = s.closeout();
    EXPECT_EQ(next.out, kContinue);
    EXPECT_EQ(next.err, "");
    const std::string after = readText(s.auditPath());
    EXPECT_EQ(after.rfind(audit + "\n---\n\n## Veskari Audit Judgment\n", 0), 0u) << after;
    EXPECT_EQ(support::countOccurrences(after, "- Closeout Status: `accepted`"), 2u);
    EXPECT_TRUE(s.saved().FinalizedForTurn);
}

// The session log lives on a disk of its own, and the cut-back's new log
// cannot be written there: the log keeps every record, the turn is closed
// out all the same with the reason (another Stop of the turn records
// nothing more), and the next turn's closeout cuts the log back.
TEST(FullDisk, CutBack) {
    FaultSession s;
    SmallDisk disk(s.ws + "/log-disk", 1 << 20);
    SKIP_WITHOUT(disk);
    s.keepOn(disk, s.logPath());
    s.reviewEveryTurn(1);
    s.reviewedTurn(1);
    s.reviewRuns(2);
    const std::string log = readText(s.logPath());
    ASSERT_EQ(s.handoffs(), 2u);

    disk.fill();
    RunResult r = s.closeout();
    EXPECT_EQ(r.out, kContinue);
    expectOneWarning(r, "Stop", "closeout aborted: purge session log: write temp file: ", kNoSpace);
    EXPECT_NE(r.err.find("; session log retained 2 session events after purge; expected at most 1\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readText(s.logPath()), log);
    s.expectNoTemporaryFile();
    const State closed = s.saved();
    EXPECT_TRUE(closed.FinalizedForTurn);
    EXPECT_FALSE(closed.PendingSemanticJudgment);
    EXPECT_EQ(closed.StopReviewAbortReason.rfind("purge session log: write temp file: ", 0), 0u);
    const std::string audit = readText(s.auditPath());
    EXPECT_EQ(support::countOccurrences(audit, "- Closeout Status: "), 2u) << audit;

    RunResult again = s.closeout();
    EXPECT_EQ(again.out, kContinue);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(readText(s.auditPath()), audit) << "one record per turn";
    EXPECT_EQ(readText(s.logPath()), log);

    disk.release();
    s.reviewedTurn(3);
    EXPECT_EQ(s.handoffs(), 1u);
    EXPECT_NE(readText(s.logPath()).find("## Session Event: Stop Review Handoff (turn-00003)"), std::string::npos);
}

// A review answer too large to keep is not read: its closeout records it as
// invalid and says why, and the session keeps its turn count and review
// budget. (Read whole, this answer's lesson would sit in the state twice,
// each '<' escaped to six bytes: a state too large for the next event.)
TEST(LargeInputs, AReviewAnswerOverTheLimitIsRecordedNotKept) {
    FaultSession s;
    s.reviewEveryTurn();
    s.reviewedTurn(1);
    const std::string answer = support::noLessonReviewAnswer(s.logPath(), s.auditPath()) +
                               "\n#### Potential Lesson 1\n- Lesson: `" + std::string(6 << 20, '<') +
                               "`\n- Decision: `rejected`\n";
    s.reviewRuns(2, answer);
    EXPECT_LT(readText(s.statePath()).size(), std::size_t{1} << 20);

    RunResult r = s.closeout();
    EXPECT_EQ(r.out, kContinue);
    const std::string note = "review answer not captured: the answer's " + std::to_string(answer.size() - 1) +
                             " bytes exceed the 1048576 bytes taken in";
    expectOneWarning(r, "Stop", "closeout aborted: " + note, "");
    EXPECT_EQ(r.err.find(note + "\n"), r.err.size() - note.size() - 1) << r.err;
    const std::string audit = readText(s.auditPath());
    EXPECT_EQ(support::countOccurrences(audit, "- Closeout Status: `"), 2u) << "one record per closeout";
    EXPECT_EQ(support::countOccurrences(audit, "- Closeout Status: `invalid`"), 1u) << audit;
    EXPECT_EQ(support::countOccurrences(audit, "- Closeout Reason: `" + note + "`"), 1u) << audit;
    const State after = s.saved();
    EXPECT_EQ(after.UserPromptIndex, 2);
    EXPECT_EQ(after.ReviewsSpentThisSession, 2);
    EXPECT_FALSE(after.PendingSemanticJudgment);
    EXPECT_TRUE(after.ReviewCompletedForTurn);
    EXPECT_FALSE(after.FinalizedForTurn);
    EXPECT_EQ(after.StopReviewAbortReason, note);

    s.reviewedTurn(3);
    EXPECT_EQ(s.saved().ReviewsSpentThisSession, 3);
}

// A state file over the bound of the program's own files cannot be read; the
// session starts over, and the warning says so instead of passing over it.
TEST(LargeInputs, AStateFileTooLargeToReadIsNamed) {
    FaultSession s;
    ASSERT_EQ(s.prompt(1).err, "");
    support::writeText(s.statePath(), R"({"session_id":"s1","user_prompt_index":7,"pad":")" +
                                          std::string(64 << 20, 'x') + "\"}\n");

    RunResult r = s.send(R"("hook_event_name":"PreToolUse","tool_name":"read_file")");
    EXPECT_EQ(r.out, kContinue);
    EXPECT_EQ(r.err, "Veskari session logger [PreToolUse] session=s1 warning: session state started over: read "
                     "persisted state: read " + s.statePath() +
                     ": larger than the 64 MiB allowed for the program's own files\n");
    const State fresh = s.saved();
    EXPECT_EQ(fresh.UserPromptIndex, 1);
    EXPECT_TRUE(fresh.MidSessionJoin);
    EXPECT_EQ(s.send(R"("hook_event_name":"PreToolUse","tool_name":"read_file")").err, "");
}

// A state that would be too large to read back is not saved: the file keeps
// the state before it, the event says why, and the session goes on from it.
// (A model name is kept whole; this one's '<'s are escaped to six bytes each.)
TEST(LargeInputs, AStateTooLargeToReadBackIsNotSaved) {
    FaultSession s;
    ASSERT_EQ(s.prompt(1).err, "");
    const std::string before = readText(s.statePath());

    RunResult r = s.send(R"("hook_event_name":"PreToolUse","tool_name":"read_file","model":")" +
                         std::string(11 << 20, '<') + "\"");
    EXPECT_EQ(r.out, kContinue);
    expectOneWarning(r, "PreToolUse", "write persisted state: the state's ",
                     " bytes exceed the 64 MiB allowed for the program's own files\n");
    EXPECT_EQ(readText(s.statePath()), before);
    s.expectNoTemporaryFile();

    RunResult next = s.send(R"("hook_event_name":"PreToolUse","tool_name":"read_file","model":"gpt-5")");
    EXPECT_EQ(next.err, "");
    const State after = s.saved();
    EXPECT_EQ(after.UserPromptIndex, 1);
    EXPECT_TRUE(after.CurrentRootTurnHasPrompt);
    EXPECT_EQ(after.TurnEvidence->Model, "gpt-5");
}

#ifndef TARNWELL_SANITIZED
constexpr std::size_t kMiB = std::size_t{1} << 20;

support::RunOptions within(std::size_t addressSpace) {
    support::RunOptions limited;
    limited.addressSpaceLimit = addressSpace;
    return limited;
}

// An event that reads the transcript.
const std::string kToolUsed = R"("hook_event_name":"PostToolUse","tool_name":"read_file","tool_response":"ok")";

// The one warning of an event that summarized a line for want of memory.
std::string summarizedForMemory(std::string_view event, std::size_t lineBytes) {
    return "Veskari session logger [" + std::string(event) + "] session=s1 warning: transcript: a line of " +
           std::to_string(lineBytes) + " bytes was summarized for want of memory\n";
}

// Under an address-space limit: memory that runs out part way ends the event
// as any failure does (its usual answer, one warning line, exit status 0,
// the state as it was), and a line that fits is read as usual. (Not in the
// sanitized build, whose shadow memory alone is larger than the limit.)
TEST(OutOfMemory, TheEventIsAnsweredWithOneWarning) {
    struct Case {
        const char* name;
        std::size_t transcriptLine;  // bytes of a line the host writes first, or 0
        std::size_t toolResponse;    // bytes of the event's tool response
        bool fits;
    } cases[] = {
        {"a 200 MiB tool response", 0, std::size_t{200} << 20, false},
        {"a 16 MiB transcript line", std::size_t{16} << 20, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultSession s;
        ASSERT_EQ(s.prompt(1).err, "");
        if (c.transcriptLine != 0) {
            s.hostWrites(R"({"type":"assistant.message","id":"big","data":{"content":")" +
                         std::string(c.transcriptLine, 'a') + "\"}}");
        }
        const std::string before = readText(s.statePath());
        RunResult r = s.send(R"("hook_event_name":"PostToolUse","tool_name":"read_file","tool_response":")" +
                                 std::string(c.toolResponse, 'r') + "\"",
                             within(512 * kMiB));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kContinue);
        if (c.fits) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(s.saved().DebugTranscriptLastEventID, "big");
            continue;
        }
        // The warning names the event when it was read before memory ran out.
        const std::string warning = " warning: out of memory: what the event had not saved was dropped\n";
        EXPECT_EQ(r.err.rfind("Veskari session logger", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find(warning), r.err.size() - warning.size()) << r.err;
        EXPECT_EQ(readText(s.statePath()), before);
        s.expectNoTemporaryFile();
    }
}

// A transcript line too large to decode under the limit, or even to hold,
// is summarized as a line over the per-line limit is, with one warning, and
// the cursor moves past it: the session's later events take in the host's
// new lines, and pass the large one over without a word. The summary comes
// from a scan of all the line's kept bytes, not of its first ones alone: an
// id that stands after a long data member counts all the same.
TEST(OutOfMemory, ATranscriptLineTooLargeForTheMemoryIsSummarized) {
    struct Case {
        const char* name;
        std::size_t limit;
        std::string line;
    } cases[] = {
        {"too large to decode", 512 * kMiB,
         R"({"type":"assistant.message","id":"big","data":{"content":")" + std::string(64 * kMiB, 'a') + "\"}}"},
        {"too large to hold, its id after its data", 64 * kMiB,
         R"({"type":"assistant.message","data":{"content":")" + std::string(64 * kMiB, 'z') + R"("},"id":"big"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultSession s;
        ASSERT_EQ(s.prompt(1).err, "");
        s.hostWrites(c.line);
        auto postToolUse = [&] { return s.send(kToolUsed, within(c.limit)); };

        RunResult first = postToolUse();
        EXPECT_EQ(first.status, 0);
        EXPECT_EQ(first.out, kContinue);
        EXPECT_EQ(first.err, summarizedForMemory("PostToolUse", c.line.size() + 1));
        State st = s.saved();
        EXPECT_EQ(st.DebugTranscriptLastEventID, "big");
        ASSERT_TRUE(st.TurnEvidence);
        EXPECT_EQ(st.TurnEvidence->TranscriptStatus, "extracted_with_oversized_events");
        EXPECT_EQ(st.TurnEvidence->LastTranscriptEventID, "big");

        for (const char* id : {"after", "later"}) {
            SCOPED_TRACE(id);
            s.hostWrites(std::string(R"({"type":"assistant.message","id":")") + id + R"(","data":{"content":"done"}})");
            RunResult next = postToolUse();
            EXPECT_EQ(next.status, 0);
            EXPECT_EQ(next.out, kContinue);
            EXPECT_EQ(next.err, "");
            EXPECT_EQ(s.saved().DebugTranscriptLastEventID, id);
        }
        s.expectNoTemporaryFile();
    }
}

// A line the parser refuses as it stands is repaired and parsed once more.
// Memory that runs out at that second parse runs out as at the first: the
// line is never taken for a broken one and dropped without a word. It
// decodes, or it is summarized for want of memory with the one warning;
// either way the cursor reaches it.
TEST(OutOfMemory, ARepairedLineIsDecodedOrSummarizedNeverDropped) {
    struct Case {
        const char* name;
        std::string member;   // the fault, in the line's data
        std::size_t content;  // bytes of the data's content beside it
    } cases[] = {
        // These repairs lengthen the line, so the parser is grown for the
        // second parse while it still holds the room of the first.
        {"an integer longer than 64 bits", R"("n":123456789012345678901234567890,)", 24 * kMiB},
        {"invalid UTF-8", "\"s\":\"\xff\",", 24 * kMiB},
        // This one keeps the line's length, and with it the parser's room:
        // only a larger line runs short at the second parse, beside the
        // repair's copies of it (a little larger again, and the copies
        // themselves run short first).
        {"a lone surrogate escape", R"("s":"\ud800",)", 59 * kMiB / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultSession s;
        ASSERT_EQ(s.prompt(1).err, "");
        const std::string line = R"({"type":"assistant.message","id":"mended","data":{)" + c.member + R"("content":")" +
                                 std::string(c.content, 'a') + "\"}}";
        s.hostWrites(line);

        RunResult r = s.send(kToolUsed, within(512 * kMiB));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kContinue);
        const State st = s.saved();
        EXPECT_EQ(st.DebugTranscriptLastEventID, "mended") << r.err;
        ASSERT_TRUE(st.TurnEvidence);
        if (r.err.empty()) {
            EXPECT_EQ(st.TurnEvidence->TranscriptStatus, "extracted");
        } else {
            EXPECT_EQ(r.err, summarizedForMemory("PostToolUse", line.size() + 1));
            EXPECT_EQ(st.TurnEvidence->TranscriptStatus, "extracted_with_oversized_events");
        }
    }
}

// The host rewrote its transcript under new ids, so the cursor's event is
// gone and the rewritten file's events stand in for the new ones. Its lines
// are read as a first read reads them: every line that one decodes under the
// limit decodes again when the events before a cursor that never came are
// built, however large the lines are and in whatever order their sizes come.
// The cursor then moves onto the new ids, and the next event reads on from it.
TEST(OutOfMemory, ARewrittenTranscriptOfLargeLinesIsTakenIn) {
    const support::RunOptions limited = within(512 * kMiB);
    // A request, two long answers (the larger last) and a short one.
    auto transcriptOf = [](const std::string& run, char fill) {
        std::string text =
            R"({"type":"user.message","id":")" + run + R"(-u","data":{"content":")" + run + " request\"}}\n";
        for (const std::size_t size : {20 * kMiB, 25 * kMiB}) {
            const std::string n = std::to_string(size / kMiB);
            text += R"({"type":"assistant.message","id":")" + run + "-" + n + R"(","data":{"content":")" + run +
                    " answer " + n + " " + std::string(size, fill) + "\"}}\n";
        }
        return text + R"({"type":"assistant.message","id":")" + run + R"(-end","data":{"content":")" + run +
               " done\"}}\n";
    };
    FaultSession s;
    support::writeText(s.transcript, transcriptOf("old", 'o'));
    RunResult prompted = s.send(R"("hook_event_name":"UserPromptSubmit","prompt":"old request")", limited);
    ASSERT_EQ(prompted.err, "");
    ASSERT_EQ(s.saved().DebugTranscriptLastEventID, "old-end");

    support::writeText(s.transcript, transcriptOf("new", 'n'));
    s.hostWrites(R"({"type":"assistant.message","id":"later-1","data":{"content":"later one"}})");
    RunResult r = s.send(kToolUsed, limited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kContinue);
    EXPECT_EQ(r.err, "");
    State st = s.saved();
    EXPECT_EQ(st.DebugTranscriptLastEventID, "later-1");
    ASSERT_TRUE(st.TurnEvidence);
    EXPECT_EQ(st.TurnEvidence->TranscriptStatus, "cursor_missing");
    EXPECT_EQ(st.TurnEvidence->LastTranscriptEventID, "later-1");
    EXPECT_EQ(st.TurnEvidence->UserRequest, "new request");
    // Each answer by its first words: both readings of the file, the long
    // answers of each among them.
    std::vector<std::string> answers;
    for (const std::string& a : st.TurnEvidence->AssistantVisibleOutputHistory) answers.push_back(a.substr(0, 13));
    EXPECT_EQ(answers, (std::vector<std::string>{"old answer 20", "old answer 25", "old done", "new answer 20",
                                                 "new answer 25", "new done", "later one"}));

    s.hostWrites(R"({"type":"assistant.message","id":"later-2","data":{"content":"later two"}})");
    RunResult next = s.send(kToolUsed, limited);
    EXPECT_EQ(next.out, kContinue);
    EXPECT_EQ(next.err, "");
    st = s.saved();
    EXPECT_EQ(st.DebugTranscriptLastEventID, "later-2");
    ASSERT_TRUE(st.TurnEvidence);
    EXPECT_EQ(st.TurnEvidence->TranscriptStatus, "extracted");
    EXPECT_EQ(st.TurnEvidence->AssistantVisibleOutput, "later two");
}

// A session log larger than all the memory the process may take is read
// for the audit record's slice and cut back all the same: the closeout goes
// through a piece at a time.
TEST(OutOfMemory, ALogLargerThanTheMemoryIsCutBack) {
    constexpr std::size_t kLimit = std::size_t{64} << 20;
    FaultSession s;
    s.reviewEveryTurn(1);
    s.reviewRuns(1);
    // An old turn's record in front, of many long lines.
    std::string old = "## Session Event: Stop Review Handoff (turn-00000)\n\n### Evidence\n- User Request: \n\n```text\n";
    const std::string line = std::string(1023, 'o') + "\n";
    while (old.size() < kLimit + (std::size_t{16} << 20)) old += line;
    old += "```\n";
    const std::string handoff = readText(s.logPath());
    support::writeText(s.logPath(), old + std::string(kSessionLogSeparator) + handoff);

    RunResult r = s.send(R"("hook_event_name":"Stop","stop_hook_active":true)", within(kLimit));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kContinue);
    EXPECT_EQ(r.err, "");
    const std::string after = readText(s.logPath());
    EXPECT_EQ(after.size(), handoff.size());
    EXPECT_TRUE(after == handoff) << "the last turn's record, as it was";
    const std::string audit = readText(s.auditPath());
    EXPECT_NE(audit.find("- Closeout Status: `accepted`"), std::string::npos) << audit;
    EXPECT_NE(audit.find("- Last Sequence: `2`"), std::string::npos) << audit;
    EXPECT_TRUE(s.saved().FinalizedForTurn);
    s.expectNoTemporaryFile();
}
#endif

}  // namespace
}  // namespace tarnwell
