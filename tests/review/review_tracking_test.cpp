/*
 * Tests how the self-learning review is tracked from hook events: which ReviewAction an event
 * yields against the review fields of a State, which tool calls launch a subagent and which launch
 * the review agent, how starting and ending a review rewrite the State, when an event belongs to
 * the running review, and when session evidence may be captured. The tables build a fresh State
 * for each case and set only the review fields that case varies. Each event is decoded from its
 * raw JSON text through eventOf, so a case reads as that text next to its expected result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/state.h"
#include "review/review_tracking.h"
#include "support/events.h"

namespace tarnwell {
namespace {

using support::eventOf;

// Preset of the two State fields the suppression cases vary; storedAgentID is copied into
// SelfLearningAgentID exactly as written, so a padded value stays padded.
struct ReviewSetup {
    bool active;
    const char* storedAgentID;
};

// The table shows the rules the suppression follows. An event with no hook_event_name yields None,
// even from the review agent. The review agent's type is matched after trimming and in any letter
// case, while event names must match exactly, so a lower-case subagentstart from the review agent
// falls to EvidenceOmitted instead of ReviewStarted. An agent_type that is not a JSON string is
// treated like another agent's type.
TEST(ReviewTracking, SuppressionAction) {
    const std::optional<ReviewSetup> none;
    const ReviewSetup idle{false, "a"};
    const ReviewSetup activeA{true, "a"};
    // With a blank stored id, a non-review start carrying the id b gets EvidenceOmitted, while
    // under activeA the same start gives None.
    const ReviewSetup activeNoID{true, ""};
    // The padded-id cases show the event's agent_id is trimmed but the stored id is not: stored
    // "a" matches an incoming " a " and ends the review, while stored " a" does not match an
    // incoming "a" and yields None.
    const ReviewSetup activePaddedID{true, " a"};
    struct Case {
        const char* name;
        std::optional<ReviewSetup> review;  // nullopt: a state that never saw a review
        const char* event;
        ReviewAction action;
    } cases[] = {
        {"no event name, even for the review agent", activeA,
         R"({"agent_type":"Veskari Self Learning Agent"})", ReviewAction::None},
        {"review agent starts, any case, trimmed", none,
         R"({"hook_event_name":"SubagentStart","agent_type":"  veskari self learning agent "})", ReviewAction::ReviewStarted},
        {"review agent starts again while active", activeA,
         R"({"hook_event_name":"SubagentStart","agent_type":"VESKARI SELF LEARNING AGENT","agent_id":"z"})",
         ReviewAction::ReviewStarted},
        {"other subagent starts, no agent id", activeA, R"({"hook_event_name":"SubagentStart","agent_type":"Plan"})",
         ReviewAction::EvidenceOmitted},
        {"other subagent starts, different agent id", activeA,
         R"({"hook_event_name":"SubagentStart","agent_type":"Plan","agent_id":"b"})", ReviewAction::None},
        {"other subagent starts, no stored id", activeNoID,
         R"({"hook_event_name":"SubagentStart","agent_type":"Plan","agent_id":"b"})", ReviewAction::EvidenceOmitted},
        {"other subagent starts, no review", idle, R"({"hook_event_name":"SubagentStart","agent_type":"Plan"})", ReviewAction::None},
        {"other agent stops with the stored id", activeA,
         R"({"hook_event_name":"SubagentStop","agent_type":"Plan","agent_id":" a "})", ReviewAction::ReviewEnded},
        {"other agent stops with another id", activeA,
         R"({"hook_event_name":"SubagentStop","agent_type":"Plan","agent_id":"b"})", ReviewAction::None},
        {"stored id compared as stored", activePaddedID,
         R"({"hook_event_name":"SubagentStop","agent_id":"a"})", ReviewAction::None},
        {"review agent stops without a recorded start", idle,
         R"({"hook_event_name":"SubagentStop","agent_type":"Veskari Self Learning Agent"})", ReviewAction::ReviewEnded},
        {"review agent stops without a state", none,
         R"({"hook_event_name":"SubagentStop","agent_type":"Veskari Self Learning Agent"})", ReviewAction::ReviewEnded},
        {"unknown subagent stops, no review", idle, R"({"hook_event_name":"SubagentStop"})", ReviewAction::None},
        {"session's Stop during the review", activeA, R"({"hook_event_name":"Stop"})", ReviewAction::None},
        {"Stop carrying the review agent's type", activeA,
         R"({"hook_event_name":"Stop","agent_type":"Veskari Self Learning Agent"})", ReviewAction::EvidenceOmitted},
        {"review agent's tool call without any review", none,
         R"({"hook_event_name":"PreToolUse","agent_type":"Veskari Self Learning Agent"})", ReviewAction::EvidenceOmitted},
        {"review agent's event of an unknown name", idle,
         R"({"hook_event_name":"Notification","agent_type":"Veskari Self Learning Agent"})", ReviewAction::EvidenceOmitted},
        {"event names are compared exactly", activeA,
         R"({"hook_event_name":"subagentstart","agent_type":"Veskari Self Learning Agent"})", ReviewAction::EvidenceOmitted},
        {"session's SessionStart during the review", activeA, R"({"hook_event_name":"SessionStart"})", ReviewAction::None},
        {"session's prompt during the review", activeA, R"({"hook_event_name":"UserPromptSubmit"})",
         ReviewAction::EvidenceOmitted},
        {"session's tool call during the review", activeA, R"({"hook_event_name":"PreToolUse"})", ReviewAction::EvidenceOmitted},
        {"tool result with the stored id", activeA, R"({"hook_event_name":"PostToolUse","agent_id":"a"})",
         ReviewAction::EvidenceOmitted},
        {"compaction during the review", activeA, R"({"hook_event_name":"PreCompact"})", ReviewAction::EvidenceOmitted},
        {"unknown event during the review", activeA, R"({"hook_event_name":"Notification"})", ReviewAction::None},
        {"tool call after the review ended", idle, R"({"hook_event_name":"PostToolUse"})", ReviewAction::None},
        {"tool call without a state", none, R"({"hook_event_name":"PreToolUse"})", ReviewAction::None},
        {"agent type that is no text", activeA,
         R"({"hook_event_name":"SubagentStart","agent_type":7,"agent_id":"b"})", ReviewAction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State st;
        // A case whose review is nullopt keeps a default-constructed State; a review-agent stop
        // still yields ReviewEnded there, just as it does under idle.
        if (c.review) {
            st.SelfLearningReviewActive = c.review->active;
            st.SelfLearningAgentID = c.review->storedAgentID;
        }
        EXPECT_EQ(selfLearningSuppressionForEvent(st, eventOf(c.event)), c.action);
    }
}

// The tool name is compared after trimming and in any letter case, so " RUNSUBAGENT " counts, but
// runSubagents and a missing tool_name do not. The review's launch further needs tool_input to be
// a JSON object whose agentName key, spelled in exactly that case, names the review agent after
// trimming and case folding. The same object serialized into a string does not count, and neither
// does another agent such as Plan.
TEST(ReviewTracking, LaunchCall) {
    struct Case {
        const char* event;
        bool launchTool;
        bool expectedLaunch;
    } cases[] = {
        {R"({"tool_name":"runSubagent","tool_input":{"agentName":"Veskari Self Learning Agent"}})", true, true},
        {R"({"tool_name":" RUNSUBAGENT ","tool_input":{"agentName":" veskari self learning agent "}})", true, true},
        {R"({"tool_name":"runSubagent","tool_input":"{\"agentName\":\"Veskari Self Learning Agent\"}"})", true,
         false},
        {R"({"tool_name":"runSubagent","tool_input":{"agentName":"Plan"}})", true, false},
        {R"({"tool_name":"runSubagent","tool_input":{"AgentName":"Veskari Self Learning Agent"}})", true, false},
        {R"({"tool_name":"runSubagents","tool_input":{"agentName":"Veskari Self Learning Agent"}})", false, false},
        {R"({"tool_input":{"agentName":"Veskari Self Learning Agent"}})", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Decoded once so both predicates judge the same event; every row with an expected launch
        // also has launchTool set.
        HookEvent event = eventOf(c.event);
        EXPECT_EQ(isSubagentLaunchTool(event), c.launchTool);
        EXPECT_EQ(isExpectedSelfLearningLaunchTool(event), c.expectedLaunch);
    }
}

// Starting marks the review both active and in progress, and counts one invocation for the turn.
// It stores the event's agent_id trimmed, so " first " becomes "first", and records the time
// passed in rather than one from the event.
TEST(ReviewTracking, StartAndEndInTheState) {
    State st;
    markSelfLearningReviewStarted(st, eventOf(R"({"agent_id":" first "})"), "t1");
    EXPECT_TRUE(st.SelfLearningReviewActive);
    EXPECT_TRUE(st.ReviewInProgress);
    EXPECT_EQ(st.SelfLearningInvocationsStartedForTurn, 1);
    EXPECT_EQ(st.SelfLearningAgentID, "first");
    EXPECT_EQ(st.SelfLearningReviewStartedAt, "t1");

    // A second launch in the turn replaces the id and time but not the count.
    st.SelfLearningReviewEndedAt = "stale";
    markSelfLearningReviewStarted(st, eventOf("{}"), "t2");
    EXPECT_EQ(st.SelfLearningInvocationsStartedForTurn, 1);
    // The event has no agent_id, so the stored id is overwritten with an empty one rather than
    // kept.
    EXPECT_EQ(st.SelfLearningAgentID, "");
    EXPECT_EQ(st.SelfLearningReviewStartedAt, "t2");
    EXPECT_EQ(st.SelfLearningReviewEndedAt, "");

    // The end fills in a missing id, and keeps one already stored.
    markSelfLearningReviewEnded(st, eventOf(R"({"agent_id":"late"})"), "t3");
    EXPECT_FALSE(st.SelfLearningReviewActive);
    EXPECT_FALSE(st.ReviewInProgress);
    EXPECT_TRUE(st.ReviewCompletedForTurn);
    EXPECT_EQ(st.SelfLearningAgentID, "late");
    EXPECT_EQ(st.SelfLearningReviewEndedAt, "t3");
    // A second end leaves the stored id and the start time alone but moves the end time forward to
    // t4.
    markSelfLearningReviewEnded(st, eventOf(R"({"agent_id":"other"})"), "t4");
    EXPECT_EQ(st.SelfLearningAgentID, "late");
    EXPECT_EQ(st.SelfLearningReviewEndedAt, "t4");
    EXPECT_EQ(st.SelfLearningReviewStartedAt, "t2");

    // An end without a start is recorded as well.
    State fresh;
    markSelfLearningReviewEnded(fresh, eventOf("{}"), "t5");
    EXPECT_TRUE(fresh.ReviewCompletedForTurn);
    // Ending does not add to the count of started invocations, which stays at its default of zero.
    EXPECT_EQ(fresh.SelfLearningInvocationsStartedForTurn, 0);
}

// An inactive review matches nothing, even an event with no id. Once the review is active, an
// event without agent_id or with a whitespace-only one matches. Any other id must equal the stored
// one exactly, so "A" does not match "a".
TEST(ReviewTracking, ActiveReviewMatch) {
    State st;
    st.SelfLearningAgentID = "a";
    HookEvent noID = eventOf(R"({"hook_event_name":"PreToolUse"})");
    EXPECT_FALSE(eventMatchesActiveSelfLearningReview(st, noID));
    st.SelfLearningReviewActive = true;
    EXPECT_TRUE(eventMatchesActiveSelfLearningReview(st, noID));
    EXPECT_TRUE(eventMatchesActiveSelfLearningReview(st, eventOf(R"({"agent_id":"a"})")));
    EXPECT_FALSE(eventMatchesActiveSelfLearningReview(st, eventOf(R"({"agent_id":"A"})")));
    EXPECT_TRUE(eventMatchesActiveSelfLearningReview(st, eventOf(R"({"agent_id":"   "})")));
}

// Session evidence may be captured only under ReviewAction::None, and even then not from the tool
// call that launches the review agent. The launch of another agent, here Explore, is captured, but
// not once EvidenceOmitted or ReviewStarted applies.
TEST(ReviewTracking, EvidenceCaptureGate) {
    const HookEvent launch = eventOf(
        R"({"hook_event_name":"PostToolUse","tool_name":"runSubagent","tool_input":{"agentName":"Veskari Self Learning Agent"}})");
    const HookEvent other =
        eventOf(R"({"hook_event_name":"PostToolUse","tool_name":"runSubagent","tool_input":{"agentName":"Explore"}})");
    EXPECT_FALSE(sessionEvidenceCaptureAllowed(ReviewAction::None, launch));
    EXPECT_TRUE(sessionEvidenceCaptureAllowed(ReviewAction::None, other));
    EXPECT_FALSE(sessionEvidenceCaptureAllowed(ReviewAction::EvidenceOmitted, other));
    EXPECT_FALSE(sessionEvidenceCaptureAllowed(ReviewAction::ReviewStarted, other));
}

}  // namespace
}  // namespace tarnwell
