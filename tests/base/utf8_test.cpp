#include <gtest/gtest.h>

#include "base/utf8.h"

namespace tarnwell {
namespace {

TEST(Utf8, EqualFold) {
    EXPECT_TRUE(equalFold("Veskari Self Learning Agent", "veskari self learning agent"));
    EXPECT_TRUE(equalFold("RUNSUBAGENT", "runSubagent"));
    EXPECT_TRUE(equalFold("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"));  // Été / éTÉ
    EXPECT_FALSE(equalFold("agent", "agents"));
    EXPECT_FALSE(equalFold("a\xFF", "a\xFE"));
}

}  // namespace
}  // namespace tarnwell
