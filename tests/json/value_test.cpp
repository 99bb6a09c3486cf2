/*
 * Checks that member lists come out sorted by key with each key kept once, both for string-view
 * pairs sorted in place by canonicalizeMembers and for owned members handed to Value::makeObject.
 * A std::map built from the same pairs gives the expected order and values.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "json/value.h"

namespace tarnwell::json {
namespace {

// Short and long member lists sort differently inside; either way the keys
// come out byte-sorted, once each, holding their last value.
TEST(JsonValue, MembersSortByKeyAndTheLastRepeatWins) {
    for (std::size_t count : {0, 1, 5, 16, 17, 40}) {
        SCOPED_TRACE(count);
        std::vector<std::string> keys;
        // The single-letter keys are out of order: i=1 gives 'h' and i=2 gives 'd'. They start to
        // repeat at i=11, where (11*7)%11 is 0 and 'a' comes back, so only the counts above eleven
        // test duplicates.
        for (std::size_t i = 0; i < count; ++i) keys.emplace_back(1, static_cast<char>('a' + (i * 7) % 11));
        std::map<std::string, int> want;
        std::vector<std::pair<std::string_view, int>> views;
        std::vector<Member> members;
        for (std::size_t i = 0; i < count; ++i) {
            // Assigning into the map overwrites, so a repeated key keeps its last index. For
            // example, 'a' holds 11 when count is 17.
            want[keys[i]] = static_cast<int>(i);
            views.emplace_back(keys[i], static_cast<int>(i));
            members.emplace_back(keys[i], Value::fromNumber(static_cast<double>(i)));
        }

        // Sorts and removes duplicates in place, so the vector shrinks to the number of distinct
        // keys.
        canonicalizeMembers(views);
        const Value object = Value::makeObject(std::move(members));
        ASSERT_EQ(views.size(), want.size());
        ASSERT_EQ(object.object.size(), want.size());
        std::size_t k = 0;
        for (const auto& [key, value] : want) {
            EXPECT_EQ(views[k].first, key);
            EXPECT_EQ(views[k].second, value);
            EXPECT_EQ(object.object[k].first, key);
            // Each member was built from its index as a double, so the surviving number must equal
            // the index of the key's last occurrence.
            EXPECT_EQ(object.object[k].second.number, value);
            ++k;
        }
    }
}

}  // namespace
}  // namespace tarnwell::json
