/*
 * Tests root turn bookkeeping on State: turn ids built from prompt indexes, starting or adopting a
 * turn on prompts and other events, and the counters and reasons set by stop review requests,
 * rollbacks, skips and limit drops.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "store/root_turns.h"
#include "support/state_fixture.h"

namespace tarnwell {
namespace {

using support::populatedState;

// An id is "turn-" plus the index padded to five digits. Indexes below 1 map to turn-00001, and
// longer indexes are not cut.
TEST(RootTurns, Ids) {
    EXPECT_EQ(rootTurnIDForPromptIndex(0), "turn-00001");
    EXPECT_EQ(rootTurnIDForPromptIndex(-3), "turn-00001");
    EXPECT_EQ(rootTurnIDForPromptIndex(42), "turn-00042");
    EXPECT_EQ(rootTurnIDForPromptIndex(100000), "turn-100000");
}

// ensureCurrentRootTurn opens a turn only when none is set: it advances UserPromptIndex, clears
// per-turn fields and keeps session fields. A later prompt adopts a turn opened without one,
// clearing FinalizedForTurn but keeping the evidence. The next prompt starts turn 2 and clears the
// evidence.
TEST(RootTurns, PromptsAndOtherEvents) {
    State st = populatedState();
    st.CurrentRootTurnID.clear();
    st.UserPromptIndex = 0;
    ensureCurrentRootTurn(st);
    EXPECT_EQ(st.CurrentRootTurnID, "turn-00001");
    EXPECT_EQ(st.UserPromptIndex, 1);
    EXPECT_FALSE(st.CurrentRootTurnHasPrompt);
    EXPECT_FALSE(st.TurnEvidence) << "per-turn fields are cleared";
    EXPECT_EQ(st.ReviewsSpentThisSession, 2) << "session fields stay";
    EXPECT_EQ(st.DebugTranscriptPath, "/t/transcript.jsonl");

    // A tool event opened the turn; the prompt adopts it with its evidence.
    st.TurnEvidence = SessionTurnEvidence{};
    st.TurnEvidence->UserRequest = "kept";
    st.FinalizedForTurn = true;
    noteUserPromptSubmitted(st);
    EXPECT_EQ(st.CurrentRootTurnID, "turn-00001");
    EXPECT_TRUE(st.CurrentRootTurnHasPrompt);
    EXPECT_FALSE(st.FinalizedForTurn);
    ASSERT_TRUE(st.TurnEvidence);

    noteUserPromptSubmitted(st);
    EXPECT_EQ(st.CurrentRootTurnID, "turn-00002");
    EXPECT_FALSE(st.TurnEvidence);
    ensureCurrentRootTurn(st);
    EXPECT_EQ(st.CurrentRootTurnID, "turn-00002");

    // With no current turn id the index restarts, so a stale index of 7 still yields turn-00001.
    State fresh;
    fresh.UserPromptIndex = 7;
    noteUserPromptSubmitted(fresh);
    EXPECT_EQ(fresh.CurrentRootTurnID, "turn-00001") << "no turn id: the count starts again";
}

// One request already reaches the limit. The counter saturates at both ends: a rollback at zero
// stays at zero, and a request at INT64_MAX stays there. A rollback also clears the reservation
// and the last reason and stores the abort reason. Both skip and limit drop finalize the turn.
TEST(RootTurns, StopReviewMutators) {
    State st;
    noteStopReviewRequest(st, "t1");
    EXPECT_TRUE(stopReviewRequestLimitReached(st));
    noteStopReviewRequest(st, "t2");
    EXPECT_EQ(st.StopBlocksIssuedForTurn, 2);
    EXPECT_EQ(st.StopReviewLastRequestReason, "stop-review-request");
    EXPECT_EQ(st.StopReviewLastRequestedAt, "t2");

    rollbackStopReviewRequest(st, "r");
    EXPECT_EQ(st.StopBlocksIssuedForTurn, 1);
    EXPECT_FALSE(st.ReviewRequestReservedForTurn);
    EXPECT_EQ(st.StopReviewLastRequestReason, "");
    EXPECT_EQ(st.StopReviewAbortReason, "r");
    State zero;
    rollbackStopReviewRequest(zero, "r");
    EXPECT_EQ(zero.StopBlocksIssuedForTurn, 0);
    State most;
    most.StopBlocksIssuedForTurn = INT64_MAX;  // read from a state file
    noteStopReviewRequest(most, "t3");
    EXPECT_EQ(most.StopBlocksIssuedForTurn, INT64_MAX);

    noteStopReviewSkipped(st, "skip");
    EXPECT_TRUE(st.FinalizedForTurn);
    EXPECT_FALSE(st.ReviewInProgress);
    noteStopReviewLimitDrop(st, "drop");
    EXPECT_EQ(st.StopReviewAbortReason, "drop");
    EXPECT_TRUE(st.FinalizedForTurn);
}

}  // namespace
}  // namespace tarnwell
