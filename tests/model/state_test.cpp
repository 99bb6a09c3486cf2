#include <gtest/gtest.h>

#include <optional>

#include "model/state.h"
#include "support/state_fixture.h"

namespace tarnwell {
namespace {

// Steps of one event hand records to each other by plain copies: a record
// holds its parts by value, so a copy shares nothing with its source.
TEST(Records, CopiesShareNothing) {
    std::optional<State> original = support::populatedState();
    std::optional<State> copy = original;
    copy->TurnEvidence->RobotLogic.push_back("more");
    copy->PendingSemanticJudgment->PotentialLessons[0].EvaluationScores->EdgeScore = 99;
    EXPECT_EQ(*original, support::populatedState());
}

}  // namespace
}  // namespace tarnwell
