/*
 * Tests runStopReviewGates, the checks a Stop event passes before a hidden review is requested,
 * along with the user message picked for spawn-contract violations and the text of the block
 * reason. Every gate case gets its own temporary workspace, may break one path on disk, and starts
 * from a turn that passes every check before its setup spoils one detail. A counting Save callback
 * persists the State and checks that the state file changes only through it. The result is
 * compared as the encoded response, the error, a one-line flag summary, the abort reason, the
 * count of session-event blocks in the log, whether the request file exists, and the number of
 * saves.
 */
#include "review/stop_review.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "logs/session_log.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/state_file.h"
#include "support/responses.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"
#include "support/events.h"

namespace tarnwell {
namespace {

using support::kContinue;
using support::kReviewBlock;
using support::kUnrecordedExchangeSkip;
using support::readText;
using support::TempDir;

// Fixed event time; a reserved review stamps it after the '@' in the request part of the flag
// summary.
constexpr const char* kEventTime = "2026-03-01T10:00:00Z";

// The message is pasted into the JSON as is, without escaping, so it must hold no quote or
// backslash.
std::string continueWith(const std::string& message) {
    return R"({"continue":true,"systemMessage":")" + message + R"("})";
}
// Expected for contract violations that leave nothing to review; the no-turn-id and no-output
// cases expect kUnrecordedExchangeSkip instead.
const std::string kSkipNoEvidence = continueWith(
    "Veskari skipped its final review for this response because no reviewable session evidence was available.");

// An open root turn that passes the spawn contract and is due for a review
// under the default settings (second prompt, nothing spent).
State reviewableTurn(const std::string& workspace) {
    State st;
    st.SessionID = "s1";
    st.CWD = workspace;
    // Prompt index 2 puts the turn on the due side of the default review frequency; the
    // frequency-skip case drops it to 1.
    st.UserPromptIndex = 2;
    st.CurrentRootTurnID = "turn-00002";
    st.CurrentRootTurnHasPrompt = true;
    SessionTurnEvidence ev;
    ev.UserRequest = "Fix the parser";
    ev.AssistantVisibleOutput = "Fixed: empty input returns 0.";
    // This tool record and the extracted transcript status are the evidence the no-evidence case
    // removes together to trip the tool-or-reasoning check.
    ev.ToolRecords.push_back({"call_1", "read_file", "src/parser.cpp", "int parse();", "success"});
    ev.TranscriptStatus = "extracted";
    st.TurnEvidence = ev;
    return st;
}

// The per-turn review flags a gate may touch, in one comparable line.
std::string flags(const State& st) {
    // Only set flags appear, each followed by a space, and the request part only when a reason is
    // stored. So a blocked turn reads "reserved in-progress blocks=1 spent=1
    // request=stop-review-request@" plus the event time, and an untouched one just "blocks=0
    // spent=0".
    std::string out;
    auto flag = [&](const char* name, bool on) {
        if (on) out.append(name).push_back(' ');
    };
    flag("finalized", st.FinalizedForTurn);
    flag("reserved", st.ReviewRequestReservedForTurn);
    flag("in-progress", st.ReviewInProgress);
    flag("completed", st.ReviewCompletedForTurn);
    out += "blocks=" + std::to_string(st.StopBlocksIssuedForTurn) +
           " spent=" + std::to_string(st.ReviewsSpentThisSession);
    if (!st.StopReviewLastRequestReason.empty()) {
        out += " request=" + st.StopReviewLastRequestReason + "@" + st.StopReviewLastRequestedAt;
    }
    return out;
}

// '*' stands for any run of characters (a temporary file's random name).
bool globMatch(std::string_view pattern, std::string_view text) {
    // Only the first '*' is a wildcard; a later one must appear literally in the tail. The size
    // check keeps head and tail from overlapping, so "a*b" matches "ab" but not "b".
    std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == text;
    std::string_view head = pattern.substr(0, star);
    std::string_view tail = pattern.substr(star + 1);
    return text.size() >= head.size() + tail.size() && text.starts_with(head) && text.ends_with(tail);
}

// Each value breaks one filesystem step so that the gate relying on it fails at a known point.
enum class Sabotage {
    None,
    LogIsFolder,      // the session log path is a folder
    RequestIsFolder,  // the review-request path is a folder with an entry
    SaveFails,        // the event's state save goes below a regular file
};

struct GateCase {
    const char* name;
    // Defaults to a no-op, leaving the turn built by reviewableTurn as it is.
    std::function<void(State&)> setup = [](State&) {};
    std::string eventFields = {};  // members added to the Stop event
    bool smoke = false;
    Sabotage sabotage = Sabotage::None;
    // Outcome. In texts @LOG@ is the session log path and @WS@ the workspace.
    std::string response;
    std::string error = {};  // empty: no error
    std::string flags;
    // Matched with globMatch after substitution; since a pattern without '*' must equal the text,
    // the default empty value requires the gates to leave no abort reason.
    std::string abortReason = {};
    std::size_t handoffs = 0;  // session-event blocks in the log afterwards
    // Whether a regular file sits at the review-request path after the gates ran.
    bool requestFile = false;
    // How often the gates called ctx.Save, failing calls included.
    int saves = 0;
};

// Puts this case's log path and workspace into an expected text before it is glob-matched.
std::string substituted(std::string text, const std::string& log, const std::string& ws) {
    return support::replaceAll(support::replaceAll(std::move(text), "@LOG@", log), "@WS@", ws);
}

TEST(StopReviewGates, OutcomeOfEachGate) {
    const std::string kDuplicate =
        "review already requested for this turn \u2014 duplicate Stop dropped (stop_blocks_issued=1, max=1)";
    const std::string kLogUnreadable = "read @LOG@: not a regular file";
    // What a save rooted below the regular file ws/blocker reports when it tries to create its
    // directory.
    const std::string kSaveFailed = "create persisted state directory: mkdir @WS@/blocker: Not a directory";
    // The '*' covers the random name of the temporary file that would be renamed over the request
    // path.
    const std::string kRequestFailed = "persist review request: replace file: rename *: Is a directory";
    const std::string kNotStarted = "self-learning review was reserved but the agent did not invoke it";
    // The reasons a default-constructed Judgment gets at closeout, joined by "; ".
    const std::string kEmptyJudgment =
        "helper normalized reviewed evidence scope to preserve helper-owned path invariants; agent payload did not "
        "select a lesson for a write-bearing disposition; audit judgment is missing a plain language reason";

    const GateCase cases[] = {
        // Smoke mode saves the state and records the handoff, nothing else,
        // whatever the turn holds; a handoff never goes in without its state.
        {.name = "smoke, open turn",
         .smoke = true,
         .response = kContinue,
         .flags = "blocks=0 spent=0",
         .handoffs = 1,
         .saves = 1},
        {.name = "smoke, review already reserved",
         .setup =
             [](State& st) {
                 // A block and a reservation already on record; smoke mode still only saves and
                 // logs, leaving both in place.
                 st.StopBlocksIssuedForTurn = 1;
                 st.ReviewRequestReservedForTurn = true;
             },
         .eventFields = R"("stop_hook_active":true)",
         .smoke = true,
         .response = kContinue,
         .flags = "reserved blocks=1 spent=0",
         .handoffs = 1,
         .saves = 1},
        {.name = "smoke, handoff append fails",
         .smoke = true,
         .sabotage = Sabotage::LogIsFolder,
         .response = kContinue,
         .error = kLogUnreadable,
         .flags = "blocks=0 spent=0",
         .saves = 1},
        {.name = "smoke, failing save",
         .smoke = true,
         .sabotage = Sabotage::SaveFails,
         .response = kContinue,
         .error = kSaveFailed,
         .flags = "blocks=0 spent=0",
         .saves = 1},
        // A stop the host sends after a block is never blocked again.
        {.name = "active stop hook, nothing pending",
         .eventFields = R"("stop_hook_active":true)",
         .response = kContinue,
         .flags = "blocks=0 spent=0",
         .saves = 1},
        {.name = "active stop hook, finalized turn",
         .setup = [](State& st) { st.FinalizedForTurn = true; },
         .eventFields = R"("stop_hook_active":true)",
         .response = kContinue,
         .flags = "finalized blocks=0 spent=0",
         .saves = 1},
        {.name = "active stop hook, reserved review goes to the closeout",
         .setup =
             [](State& st) {
                 // Reserved but never started: the active stop hook hands the turn to the
                 // closeout. The closeout aborts because the agent did not run, and the
                 // reservation flag is cleared while the block count stays.
                 st.StopBlocksIssuedForTurn = 1;
                 st.ReviewRequestReservedForTurn = true;
             },
         .eventFields = R"("stop_hook_active":true)",
         .response = kContinue,
         .error = "closeout aborted: " + kNotStarted,
         .flags = "blocks=1 spent=0",
         .abortReason = kNotStarted,
         .saves = 1},
        {.name = "active stop hook, failing save",
         .eventFields = R"("stop_hook_active":true)",
         .sabotage = Sabotage::SaveFails,
         .response = kContinue,
         .error = kSaveFailed,
         .flags = "blocks=0 spent=0",
         .saves = 1},
        // Only the JSON boolean counts: the text "true" is an ordinary stop.
        {.name = "stop_hook_active as text",
         .eventFields = R"("stop_hook_active":"true")",
         .response = kReviewBlock,
         .flags = "reserved in-progress blocks=1 spent=1 request=stop-review-request@2026-03-01T10:00:00Z",
         .handoffs = 1,
         .requestFile = true,
         .saves = 1},
        // A finalized turn is let through.
        {.name = "finalized turn",
         .setup = [](State& st) { st.FinalizedForTurn = true; },
         .response = kContinue,
         .flags = "finalized blocks=0 spent=0",
         .saves = 1},
        // A pending closeout is closed out, its state saved through the same save.
        {.name = "pending judgment",
         .setup = [](State& st) { st.PendingSemanticJudgment = Judgment{}; },
         .response = kContinue,
         .error = "closeout aborted: " + kEmptyJudgment,
         .flags = "completed blocks=0 spent=0",
         .abortReason = kEmptyJudgment,
         .saves = 1},
        {.name = "completed review",
         .setup = [](State& st) { st.ReviewCompletedForTurn = true; },
         .response = kContinue,
         .error = "closeout aborted: " + kNotStarted,
         .flags = "blocks=0 spent=0",
         .abortReason = kNotStarted,
         .saves = 1},
        // The log's trouble after the record is written joins the reason,
        // saved a second time.
        {.name = "completed review, session log a folder",
         .setup = [](State& st) { st.ReviewCompletedForTurn = true; },
         .sabotage = Sabotage::LogIsFolder,
         .response = kContinue,
         .error = "closeout aborted: " + kNotStarted + "; *",
         .flags = "blocks=0 spent=0",
         .abortReason = kNotStarted + "; *",
         .saves = 2},
        // One block per root turn.
        {.name = "duplicate Stop",
         .setup = [](State& st) { st.StopBlocksIssuedForTurn = 1; },
         .response = kContinue,
         .flags = "blocks=1 spent=0",
         .abortReason = kDuplicate,
         .saves = 1},
        // The spawn contract.
        {.name = "no turn id and no prompt",
         .setup =
             [](State& st) {
                 // A turn id of a single space counts as empty, as the expected abort reason
                 // shows.
                 st.CurrentRootTurnID = " ";
                 st.CurrentRootTurnHasPrompt = false;
             },
         .response = kUnrecordedExchangeSkip,
         .flags = "finalized blocks=0 spent=0",
         .abortReason = "current root turn ID was empty before spawn; current root turn had no recorded user prompt "
                        "before spawn",
         .saves = 1},
        {.name = "no turn evidence",
         .setup = [](State& st) { st.TurnEvidence.reset(); },
         .response = kSkipNoEvidence,
         .flags = "finalized blocks=0 spent=0",
         .abortReason = "no accumulated turn evidence was available before spawn",
         .saves = 1},
        {.name = "blank user request",
         .setup = [](State& st) { st.TurnEvidence->UserRequest = "\n "; },
         .response = kSkipNoEvidence,
         .flags = "finalized blocks=0 spent=0",
         .abortReason = "current root turn had no recorded user request before spawn",
         .saves = 1},
        {.name = "no visible output",
         .setup = [](State& st) { st.TurnEvidence->AssistantVisibleOutput.clear(); },
         .response = kUnrecordedExchangeSkip,
         .flags = "finalized blocks=0 spent=0",
         .abortReason = "current root turn had no recorded assistant visible output before spawn",
         .saves = 1},
        {.name = "no transcript, no tool or reasoning record",
         .setup =
             [](State& st) {
                 // A padded upper-case status still counts as unavailable, and with the tool
                 // record gone nothing else shows any work.
                 st.TurnEvidence->TranscriptStatus = " UNAVAILABLE";
                 st.TurnEvidence->ToolRecords.clear();
             },
         .response = kSkipNoEvidence,
         .flags = "finalized blocks=0 spent=0",
         .abortReason = "current root turn had no tool or reasoning evidence and no helper-owned incompleteness "
                        "reason before spawn",
         .saves = 1},
        // The handoff must be in the log before a review is asked for.
        {.name = "handoff append fails",
         .sabotage = Sabotage::LogIsFolder,
         .response = continueWith("Veskari skipped its final review for this response because the review evidence "
                                  "could not be recorded safely."),
         .error = kLogUnreadable,
         .flags = "finalized blocks=0 spent=0",
         .abortReason = "session log Stop handoff could not be written before Stop closeout: " + kLogUnreadable,
         .saves = 1},
        // Frequency and budget skip quietly, after the handoff.
        {.name = "frequency skip",
         .setup = [](State& st) { st.UserPromptIndex = 1; },
         .response = kContinue,
         .flags = "finalized blocks=0 spent=0",
         .abortReason = "review skipped for eligible root turn 1 because review_frequency=2 only issues a hidden "
                        "review on every 2th eligible turn",
         .handoffs = 1,
         .saves = 1},
        {.name = "budget spent",
         .setup = [](State& st) { st.ReviewsSpentThisSession = 5; },
         .response = kContinue,
         .flags = "finalized blocks=0 spent=5",
         .abortReason = "review skipped because this session has already used all 5 of its 5 allowed hidden reviews "
                        "(max_reviews_per_session=5)",
         .handoffs = 1,
         .saves = 1},
        // The request file cannot be written.
        {.name = "request write fails",
         .sabotage = Sabotage::RequestIsFolder,
         .response = continueWith("Veskari skipped its final review for this response because the review request "
                                  "could not be recorded safely."),
         .error = kRequestFailed,
         .flags = "finalized blocks=0 spent=0",
         .abortReason = "review request contract could not be written before Stop closeout: " + kRequestFailed,
         .handoffs = 1,
         .saves = 1},
        // The reservation cannot be saved: rolled back, request file removed, the review stays spent.
        {.name = "reservation save fails",
         .sabotage = Sabotage::SaveFails,
         .response = continueWith("Veskari skipped its final review for this response because the review state "
                                  "could not be recorded safely."),
         .error = kSaveFailed,
         .flags = "blocks=0 spent=1",
         .abortReason = "review request state could not be persisted after handoff write: " + kSaveFailed,
         .handoffs = 1,
         .saves = 2},
        // An open turn due for a review: blocked once.
        {.name = "open turn is blocked once",
         .response = kReviewBlock,
         .flags = "reserved in-progress blocks=1 spent=1 request=stop-review-request@2026-03-01T10:00:00Z",
         .handoffs = 1,
         .requestFile = true,
         .saves = 1},
    };

    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case, so no file left by one case can change another's result.
        TempDir dir;
        const std::string ws = dir.file("ws");
        const std::string root = canonicalVeskariRootPath(ws);
        ASSERT_TRUE(fs::makeDirectories(root));
        const std::string log = sessionLogPathForTurn(root, "s1");
        const std::string request = selfLearningReviewRequestPath(root, "s1");
        // Written for every case, so a save rooted below it always fails with "Not a directory".
        support::writeText(dir.file("ws/blocker"), "a file where a folder belongs");
        // The log exists, as every event makes sure before the gates run.
        if (c.sabotage == Sabotage::LogIsFolder) {
            // A folder at the log path: reading it fails as not a regular file, and no handoff can
            // be counted there.
            std::filesystem::create_directories(log);
        } else {
            support::writeText(log, "");
        }
        // An entry inside makes the request path a non-empty folder, so renaming the new request
        // file over it fails.
        if (c.sabotage == Sabotage::RequestIsFolder) support::writeText(request + "/entry", "");

        // Every case starts from a turn that passes all checks, so its setup alone decides which
        // gate stops it.
        State st = reviewableTurn(ws);
        c.setup(st);
        int saves = 0;
        // Only the gates' own saves write the state file: before each of them
        // and at the end it holds what the last one wrote, or nothing.
        std::optional<std::string> lastSaved;
        // Current content of the state file at the real root, or nullopt while none exists.
        auto stateFile = [&]() -> std::optional<std::string> {
            if (!support::exists(statePath(root, "s1"))) return std::nullopt;
            return readText(statePath(root, "s1"));
        };
        StopReviewContext ctx;
        ctx.Root = root;
        ctx.SessionID = "s1";
        ctx.Workspace = ws;
        ctx.EventTime = kEventTime;
        ctx.SmokeMode = c.smoke;
        // For SaveFails every save goes below the blocker file and fails, so lastSaved stays
        // nullopt and the real state file must never appear.
        const std::string saveRoot = c.sabotage == Sabotage::SaveFails ? dir.file("ws/blocker/.veskari") : root;
        // Before writing, checks that the file still holds exactly the last successful save;
        // lastSaved moves only when a save succeeded at the real root.
        ctx.Save = [&](const State& s) {
            ++saves;
            EXPECT_EQ(stateFile(), lastSaved) << "the state file was written outside the gates' saves";
            Status saved = persistState(saveRoot, s);
            if (saved && saveRoot == root) lastSaved = marshalState(s);
            return saved;
        };
        // A Stop event for session s1, with the case's extra members appended before the closing
        // brace.
        std::string eventText = R"({"hook_event_name":"Stop","session_id":"s1")";
        if (!c.eventFields.empty()) eventText += "," + c.eventFields;
        eventText += "}";
        ArtifactTouches touches;

        HandledEvent out = runStopReviewGates(ctx, support::eventOf(eventText), st, touches);

        EXPECT_EQ(encodeHookResponse(out.Response), c.response);
        if (c.error.empty()) {
            // The streamed message is evaluated only when the check fails, that is when an error
            // is present.
            EXPECT_FALSE(out.Err.has_value()) << out.Err->message;
        } else {
            ASSERT_TRUE(out.Err.has_value());
            // The expected error is a pattern: placeholders filled in, '*' for a random or
            // untested rest.
            EXPECT_TRUE(globMatch(substituted(c.error, log, ws), out.Err->message)) << out.Err->message;
        }
        EXPECT_EQ(flags(st), c.flags);
        EXPECT_TRUE(globMatch(substituted(c.abortReason, log, ws), st.StopReviewAbortReason))
            << st.StopReviewAbortReason;
        EXPECT_EQ(saves, c.saves);
        std::size_t handoffs = 0;
        // Blocks are counted only in a regular log file; with the log a folder the count is zero.
        if (auto info = fs::statPath(log); info && info->type == fs::FileType::Regular) {
            handoffs = countSessionEventBlocks(readText(log));
        }
        EXPECT_EQ(handoffs, c.handoffs);
        auto requestInfo = fs::statPath(request);
        EXPECT_EQ(requestInfo && requestInfo->type == fs::FileType::Regular, c.requestFile);
        EXPECT_EQ(stateFile(), lastSaved) << "the state file was written after the gates' last save";
        // Whenever saving can succeed, the saved text must equal the final State, so each gate
        // saves after its last change to the flags.
        if (c.sabotage != Sabotage::SaveFails) {
            EXPECT_EQ(readText(statePath(root, "s1")), marshalState(st)) << "the save holds the final flags";
        }
    }
}

// A turn without its id, its prompt or a visible answer was not fully
// recorded, whatever else it lacks; any other shortfall leaves nothing to
// review.
TEST(StopReviewGates, ContractMessageByViolation) {
    using V = SpawnContractViolation;
    // The message is a shared prefix plus one of two endings. A missing turn id, prompt or visible
    // output outweighs the other violations, so NoTurnEvidence together with NoUserPrompt reads as
    // not fully recorded.
    const char* const incomplete = "the current exchange was not fully recorded.";
    const char* const nothing = "no reviewable session evidence was available.";
    struct Case {
        std::vector<SpawnContractViolation> violations;
        const char* message;
    } cases[] = {
        {{V::RootTurnIDEmpty}, incomplete},
        {{V::NoUserPrompt}, incomplete},
        {{V::NoAssistantVisibleOutput}, incomplete},
        {{V::NoTurnEvidence}, nothing},
        {{V::NoUserRequest}, nothing},
        {{V::NoToolOrReasoningEvidence}, nothing},
        {{V::NoTurnEvidence, V::NoUserPrompt}, incomplete},
        {{V::NoUserRequest, V::NoToolOrReasoningEvidence}, nothing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spawnContractViolationUserMessage(c.violations),
                  std::string("Veskari skipped its final review for this response because ") + c.message);
    }
}

// A log below the workspace is named relative to it, /w/.github/.veskari giving
// .github/.veskari/s1-log.md, while one elsewhere keeps its full path. A space in the session id
// becomes a hyphen in the file name.
TEST(StopReviewGates, BlockReasonNamesTheLogOutsideTheWorkspaceInFull) {
    EXPECT_EQ(stopBlockReason("/w/.github/.veskari", "s1", "/w"),
              "Review session log .github/.veskari/s1-log.md with Veskari Self Learning Agent using model \"Raptor "
              "mini (Preview) (copilot)\" before completing this response then continue. The session log contains "
              "new events. Do not skip this as a duplicate.");
    EXPECT_NE(stopBlockReason("/elsewhere/.veskari", "s 1", "/w").find("session log /elsewhere/.veskari/s-1-log.md with"),
              std::string::npos);
}

}  // namespace
}  // namespace tarnwell
