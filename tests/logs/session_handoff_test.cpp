/*
 * Checks that buildSessionHandoffRecord snapshots the state and the hook event: the record keeps
 * its own copies of the root turn ID and the evidence. The event name is taken as received, or
 * left empty when it is missing or not a string.
 */
#include "logs/session_handoff.h"

#include <gtest/gtest.h>

#include "support/events.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

TEST(SessionHandoffRecord, CopiesTheTurnAsItStandsNow) {
    State st;
    st.SessionID = "s1";
    st.CurrentRootTurnID = "turn-00003";
    st.TurnEvidence = SessionTurnEvidence{};
    st.TurnEvidence->UserRequest = "Fix the parser";

    SessionLogRecord record = buildSessionHandoffRecord(st, support::eventOf(R"({"hook_event_name":" Stop "})"));
    EXPECT_EQ(record.EntryType, "turn_handoff");
    EXPECT_EQ(record.HookEventName, " Stop ") << "kept as received";
    EXPECT_EQ(record.RootTurnID, "turn-00003");

    // What the Stop does to the state afterwards stays out of the record.
    st.CurrentRootTurnID = "turn-00004";
    st.TurnEvidence->UserRequest = "changed";
    // Editing the state's evidence after the build leaves the record's copy as it was.
    EXPECT_EQ(record.TurnEvidence->UserRequest, "Fix the parser");
    EXPECT_EQ(record.RootTurnID, "turn-00003");
}

TEST(SessionHandoffRecord, WithoutEvidenceOrEventName) {
    State st;
    st.SessionID = "s1";
    st.CurrentRootTurnID = " turn-7 ";
    // An empty object and a number in place of the name both leave the name empty.
    for (const char* event : {R"({})", R"({"hook_event_name":7})"}) {
        SessionLogRecord record = buildSessionHandoffRecord(st, support::eventOf(event));
        EXPECT_EQ(record.HookEventName, "") << event;
        // The state holds no turn evidence, so the record has none either.
        EXPECT_FALSE(record.TurnEvidence.has_value());
        EXPECT_EQ(record.RootTurnID, " turn-7 ") << "kept as stored";
    }
}

}  // namespace
}  // namespace tarnwell
