/*
 * Checks the UTC timestamp forms and the shape of the current time.
 */
#include <gtest/gtest.h>

#include "base/clock.h"

namespace tarnwell {
namespace {

TEST(Timestamps, Forms) {
    EXPECT_EQ(formatUTC(1778815556, 0), "2026-05-15T03:25:56Z");
    // Nanoseconds lose their trailing zeros: 120000000 prints as ".12".
    EXPECT_EQ(formatUTC(1778815556, 120000000), "2026-05-15T03:25:56.12Z");
    EXPECT_EQ(formatUTC(1778815556, 1), "2026-05-15T03:25:56.000000001Z");
    std::string now = utcNowISO();
    EXPECT_EQ(now.size() >= 20u, true);
    EXPECT_EQ(now.back(), 'Z');
    EXPECT_EQ(now[10], 'T');
}

}  // namespace
}  // namespace tarnwell
