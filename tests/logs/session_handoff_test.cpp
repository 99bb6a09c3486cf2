#include "logs/session_handoff.h"

#include <gtest/gtest.h>

#include "support/events.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

TEST(SessionHandoffRecord, CopiesTheTurnAsItStandsNow) {
    state st;
    st.SessionID = "s1";
    st.CurrentRootTurnID = "turn-00003";
    st.TurnEvidence = sessionTurnEvidence{};
    st.TurnEvidence->UserRequest = "Fix the parser";

    sessionLogRecord record = buildSessionHandoffRecord(st, support::eventOf(R"({"hook_event_name":" Stop "})"));
    EXPECT_EQ(record.EntryType, "turn_handoff");
    EXPECT_EQ(record.HookEventName, " Stop ") << "kept as received";
    ASSERT_TRUE(record.StateSnapshot);

    // What the Stop does to the state afterwards stays out of the record.
    st.StopBlocksIssuedForTurn = 1;
    st.TurnEvidence->UserRequest = "changed";
    EXPECT_EQ(record.TurnEvidence->UserRequest, "Fix the parser");
    EXPECT_EQ(record.StateSnapshot->StopBlocksIssuedForTurn, 0);
    EXPECT_EQ(record.StateSnapshot->TurnEvidence->UserRequest, "Fix the parser");
}

TEST(SessionHandoffRecord, WithoutEvidenceOrEventName) {
    state st;
    st.SessionID = "s1";
    for (const char* event : {R"({})", R"({"hook_event_name":7})"}) {
        sessionLogRecord record = buildSessionHandoffRecord(st, support::eventOf(event));
        EXPECT_EQ(record.HookEventName, "") << event;
        EXPECT_FALSE(record.TurnEvidence.has_value());
        EXPECT_EQ(record.StateSnapshot, st);
    }
}

}  // namespace
}  // namespace tarnwell
