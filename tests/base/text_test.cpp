#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/search_methods.h"
#include "base/text.h"

namespace tarnwell {
namespace {

// Text of a few bytes, so that needles and near misses are frequent.
std::string randomText(std::mt19937& random, std::size_t size) {
    std::string s(size, 'a');
    for (char& c : s) c = "ab\\u\"s"[random() % 6];
    return s;
}

// The block-wise search agrees with a plain one wherever a needle lies: at
// the start, across a block's edge, in the last bytes, or nowhere.
TEST(TextSearch, FindsWhatAPlainSearchFinds) {
    std::mt19937 random(1214);
    for (int round = 0; round < 3000; ++round) {
        const std::string hay = randomText(random, random() % 70);
        std::vector<std::string> needles;
        for (std::size_t k = 0, count = 1 + random() % 3; k < count; ++k) needles.push_back(randomText(random, 1 + random() % 6));
        bool expected = false;
        for (const std::string& needle : needles) expected = expected || hay.find(needle) != std::string::npos;
        bool got = false;
        switch (needles.size()) {
            case 1: got = containsAnyText(hay, {needles[0]}); break;
            case 2: got = containsAnyText(hay, {needles[0], needles[1]}); break;
            default: got = containsAnyText(hay, {needles[0], needles[1], needles[2]}); break;
        }
        ASSERT_EQ(got, expected) << hay << " / " << needles[0];
        ASSERT_EQ(containsAnyText(hay, {needles[0]}), hay.find(needles[0]) != std::string::npos) << hay;
    }
    EXPECT_TRUE(containsAnyText("abc", {""}));
    EXPECT_FALSE(containsAnyText("", {"a"}));
}

// The first place any needle starts, as the earliest of plain searches
// finds it, by every search method the build has, with texts long enough
// for several blocks and matches of different needles in one block.
TEST(TextSearch, FindsTheFirstPlaceOfAnyNeedle) {
    for (SearchMethod method : {SearchMethod::Plain, SearchMethod::Sse2Blocks}) {
        if (!searchMethodAvailable(method)) continue;
        std::mt19937 random(2718);
        for (int round = 0; round < 4000; ++round) {
            const std::string hay = randomText(random, random() % 300);
            std::vector<std::string> needles;
            for (std::size_t k = 0, count = 1 + random() % 4; k < count; ++k) {
                needles.push_back(randomText(random, 1 + random() % (round % 2 ? 6 : 40)));
            }
            std::size_t expected = std::string::npos;
            for (const std::string& needle : needles) expected = std::min(expected, hay.find(needle));
            std::size_t got = 0;
            switch (needles.size()) {
                case 1: got = findAnyTextWith(hay, {needles[0]}, method); break;
                case 2: got = findAnyTextWith(hay, {needles[0], needles[1]}, method); break;
                case 3: got = findAnyTextWith(hay, {needles[0], needles[1], needles[2]}, method); break;
                default: got = findAnyTextWith(hay, {needles[0], needles[1], needles[2], needles[3]}, method); break;
            }
            ASSERT_EQ(got, expected) << static_cast<int>(method) << ": " << hay << " / " << needles[0];
        }
        EXPECT_EQ(findAnyTextWith("abc", {"c", ""}, method), 0u);
        EXPECT_EQ(findAnyTextWith("abc", {}, method), std::string::npos);
    }
    EXPECT_EQ(findAnyText(std::string(200, 'a') + "xyz", {"yz", "zz"}), 201u);
}

}  // namespace
}  // namespace tarnwell
