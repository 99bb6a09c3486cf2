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
    // Dotted and dotless i have no case partner to fold with.
    EXPECT_FALSE(equalFold("\xC4\xB0", "\xC4\xB1"));
}

TEST(Utf8, ToLowerUnicode) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"Review-Gated", "review-gated"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},        // ÉTÉ
        {"\xCE\xA3\xCE\x99", "\xCF\x83\xCE\xB9"},          // ΣΙ
        {"\xD0\x81\xD0\x96", "\xD1\x91\xD0\xB6"},          // ЁЖ
        {"\xE2\x84\xAA", "k"},                                // Kelvin sign
        {"APPL\xC4\xB0" "ED", "applied"},                         // dotted capital I
        {"\xC5\xBF\xCF\x82", "\xC5\xBF\xCF\x82"},          // long s, final sigma: already lower case
        {"A\xFF\xE2\x82" "B", "a\xFF\xE2\x82" "b"},            // bad bytes stay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toLowerUnicode(c.in), c.want) << c.in;
    }
}

}  // namespace
}  // namespace tarnwell
