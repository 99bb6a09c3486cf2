#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record_reader.h"

namespace tarnwell::json {
namespace {

struct Probe {
    std::string name;
    std::int64_t count = 0;
    std::int64_t fraction = 0;
    bool flag = false;
    std::vector<std::string> list;
};

template <class V, recordOf<Probe> R>
void fields(V& v, R& r) {
    v("name", r.name);
    v("count", r.count);
    v("f", r.fraction);
    v("flag", r.flag);
    v("list", r.list);
}

// Reads the object into a record that already holds values.
Status readInto(std::string_view text, Probe& record) {
    auto doc = fieldreading::parseDocument(text);
    if (!doc) return fail(doc.error());
    EXPECT_EQ(doc->type(), simdjson::dom::element_type::OBJECT) << text;
    return fieldreading::readRecord(doc->get_object().value_unsafe(), record);
}

TEST(JsonDecode, FieldsByKeyIgnoringCaseExactFirst) {
    Probe p;
    p.flag = true;
    ASSERT_TRUE(readInto(R"({"Name":"folded","name":"exact","COUNT":3,"flag":null,"list":["a",null]})", p));
    EXPECT_EQ(p.name, "exact");
    EXPECT_EQ(p.count, 3);
    EXPECT_TRUE(p.flag) << "null leaves the field as it was";
    EXPECT_EQ(p.list, (std::vector<std::string>{"a", ""}));
}

TEST(JsonDecode, WhichKeyCounts) {
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {R"({"name":"a","name":"b"})", "b"},                 // a repeated key: the last one
        {R"({"nAme":"x","NAME":"y"})", "y"},                 // no exact key: the byte-smallest folded one
        {R"({"NAME":"y","nAme":"x","NAME":"z"})", "z"},      // ... and of it the last value
        {R"({"NAME":"y","name":"exact","nAme":"x"})", "exact"},
        {R"({"names":"no","nam":"no"})", "kept"},
    };
    for (const Case& c : cases) {
        Probe p;
        p.name = "kept";
        ASSERT_TRUE(readInto(c.text, p)) << c.text;
        EXPECT_EQ(p.name, c.name) << c.text;
    }
}

TEST(JsonDecode, KeysBeyondAsciiAndManyMembers) {
    // The long s (U+017F, two bytes) folds to "s": a key of another length
    // than the field's may still be its key.
    Probe p;
    ASSERT_TRUE(readInto("{\"li\u017ft\":[\"folded\"],\"NAMe\":\"n\"}", p));
    EXPECT_EQ(p.list, (std::vector<std::string>{"folded"}));
    EXPECT_EQ(p.name, "n");

    // An object with more members than are gathered at once is still read
    // whole, the last of a repeated key counting.
    std::string text = "{\"name\":\"first\"";
    for (int k = 0; k < 60; ++k) text += ",\"other" + std::to_string(k) + "\":" + std::to_string(k);
    text += ",\"Count\":7,\"name\":\"last\"}";
    Probe q;
    ASSERT_TRUE(readInto(text, q));
    EXPECT_EQ(q.name, "last");
    EXPECT_EQ(q.count, 7);
}

TEST(JsonDecode, IntegerFieldsKeepAll64Bits) {
    // A double holds 53 bits: 2^53 + 1 and the 64-bit ends would come back
    // as their neighbours.
    const std::pair<const char*, std::int64_t> cases[] = {
        {R"({"count":9007199254740993})", 9007199254740993},
        {R"({"count":-9223372036854775808})", INT64_MIN},
        {R"({"count":9223372036854775807})", INT64_MAX},
        {R"({"count":-7})", -7},
        {R"({"count":2.0})", 2},
    };
    for (const auto& [text, want] : cases) {
        Probe p;
        ASSERT_TRUE(readInto(text, p)) << text;
        EXPECT_EQ(p.count, want) << text;
    }
}

TEST(JsonDecode, WrongKindsFail) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"name":1})", R"(cannot decode number into "name" (want string))"},
        {R"({"count":"1"})", R"(cannot decode string into "count" (want integer))"},
        {R"({"f":1.5})", R"(cannot decode number into "f" (want integer))"},
        {R"({"count":9223372036854775808})", R"(cannot decode number into "count" (want integer))"},
        {R"({"flag":"true"})", R"(cannot decode string into "flag" (want boolean))"},
        {R"({"list":{}})", R"(cannot decode object into "list" (want array))"},
        {R"({"list":["a",2]})", R"(cannot decode number into "list" (want string))"},
    };
    for (const Case& c : cases) {
        Probe p;
        auto s = readInto(c.text, p);
        ASSERT_FALSE(s) << c.text;
        EXPECT_EQ(s.error().message, c.message);
    }
    auto whole = readRecordJson<Probe>("[1]", "probe");
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().message, R"(cannot decode array into "probe" (want object))");
    auto empty = readRecordJson<Probe>("null", "probe");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name, "");
}

}  // namespace
}  // namespace tarnwell::json
