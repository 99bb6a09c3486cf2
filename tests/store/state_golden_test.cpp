// The state file's exact bytes for a state with every field set, kept in a
// fixture: any change to a key, its order, an omission rule or a value's
// form shows up here as a byte difference.
#include <gtest/gtest.h>

#include <string>

#include "store/state_file.h"
#include "support/state_fixture.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

const std::string kGoldenPath = std::string(TARNWELL_FIXTURES) + "/state_golden.json";

// The shared populated state, with a session id that needs escaping and a
// count no event would write: whatever a file held is kept as it is.
State goldenState() {
    State st = support::populatedState();
    st.SessionID = "session <1> & \"quoted\"";
    st.ReviewsSpentThisSession = -4;
    return st;
}

TEST(StateGolden, WriterMatchesTheGoldenFileByteForByte) {
    EXPECT_EQ(marshalState(goldenState()), support::readText(kGoldenPath));
}

TEST(StateGolden, GoldenFileReadsBackToTheSameState) {
    const std::string golden = support::readText(kGoldenPath);
    auto parsed = parseState(golden);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, goldenState());
    EXPECT_EQ(marshalState(*parsed), golden);
}

}  // namespace
}  // namespace tarnwell
