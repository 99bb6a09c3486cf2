#include <gtest/gtest.h>

#include "json/decode.h"
#include "json/reader.h"
#include "json/writer.h"

namespace tarnwell::json {
namespace {

TEST(JsonReader, AcceptsAndRejects) {
    struct Case {
        std::string in;
        bool ok;
        const char* compact;  // expected re-encoding when ok
    } cases[] = {
        {"{}", true, "{}"},
        {"  {\"a\":1}  \n", true, R"({"a":1})"},
        {"null", true, "null"},
        {"42", true, "42"},
        {"{} x", false, ""},
        {"1 2", false, ""},
        {"{\"a\":", false, ""},
        {"", false, ""},
        // duplicate keys: the later one wins; keys come out byte-sorted
        {R"({"b":1,"a":2,"b":3})", true, R"({"a":2,"b":3})"},
        // integers beyond 64 bits read as the nearest double
        {"123456789012345678901234567890", true, "1.2345678901234568e+29"},
        {"[-99999999999999999999999]", true, "[-1e+23]"},
        {"1e400", false, ""},
        // invalid UTF-8: one U+FFFD per bad byte
        {"\"a\xFF\xFE" "b\"", true, "\"a\xEF\xBF\xBD\xEF\xBF\xBD" "b\""},
        // lone surrogate escapes read as U+FFFD, pairs stay intact
        {R"("\ud800x")", true, "\"\xEF\xBF\xBDx\""},
        {R"("\ud83d\ude00")", true, "\"\xF0\x9F\x98\x80\""},
        {R"("\\ud800")", true, R"("\\ud800")"},
        // several repairs in one document, whichever fault comes first
        {R"([123456789012345678901234567890,"\ud800"])", true, "[1.2345678901234568e+29,\"\xEF\xBF\xBD\"]"},
        {R"(["\ud800",123456789012345678901234567890])", true, "[\"\xEF\xBF\xBD\",1.2345678901234568e+29]"},
        {"[123456789012345678901234567890,\"\xFF\\udc00\"]", true,
         "[1.2345678901234568e+29,\"\xEF\xBF\xBD\xEF\xBF\xBD\"]"},
        {R"([123456789012345678901234567890,"\ud800",01])", false, ""},
    };
    for (const Case& c : cases) {
        auto v = parseJson(c.in);
        EXPECT_EQ(v.has_value(), c.ok) << c.in;
        if (v && c.ok) {
            EXPECT_EQ(toCompactJson(*v), c.compact) << c.in;
        }
    }
}

TEST(JsonReader, DeepNestingIsAnErrorNotACrash) {
    std::string deep(5000, '[');
    deep += std::string(5000, ']');
    auto v = parseJson(deep);
    EXPECT_FALSE(v);
}

TEST(JsonReader, ToValidUtf8ReplacesEachBadByte) {
    EXPECT_EQ(toValidUtf8("ok"), "ok");
    EXPECT_EQ(toValidUtf8("\xC3"), "\xEF\xBF\xBD");
    EXPECT_EQ(toValidUtf8("\xF0\x9F\x98"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(toValidUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
}

TEST(JsonDecode, FieldsByKeyIgnoringCaseExactFirst) {
    auto v = parseJson(R"({"Name":"folded","name":"exact","COUNT":3,"flag":null,"list":["a",null]})");
    ASSERT_TRUE(v);
    std::string name;
    std::int64_t count = 0;
    bool flag = true;
    std::vector<std::string> list;
    EXPECT_TRUE(readString(*v, "name", name));
    EXPECT_EQ(name, "exact");
    EXPECT_TRUE(readInt(*v, "count", count));
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(readBool(*v, "flag", flag));
    EXPECT_TRUE(flag) << "null leaves the field as it was";
    EXPECT_TRUE(readStringList(*v, "list", list));
    EXPECT_EQ(list, (std::vector<std::string>{"a", ""}));
}

TEST(JsonDecode, IntegerFieldsKeepAll64Bits) {
    // A double holds 53 bits: 2^53 + 1 and the 64-bit ends would come back
    // as their neighbours.
    auto v = parseJson(R"({"a":9007199254740993,"b":-9223372036854775808,"c":9223372036854775807,"d":-7})");
    ASSERT_TRUE(v);
    const std::pair<const char*, std::int64_t> cases[] = {
        {"a", 9007199254740993},
        {"b", INT64_MIN},
        {"c", INT64_MAX},
        {"d", -7},
    };
    for (const auto& [key, want] : cases) {
        std::int64_t got = 0;
        EXPECT_TRUE(readInt(*v, key, got)) << key;
        EXPECT_EQ(got, want) << key;
    }
}

TEST(JsonDecode, WrongKindsFail) {
    auto v = parseJson(R"({"s":1,"i":"1","f":1.5,"b":"true","l":{}})");
    ASSERT_TRUE(v);
    std::string s;
    std::int64_t i = 0;
    bool b = false;
    std::vector<std::string> l;
    EXPECT_FALSE(readString(*v, "s", s));
    EXPECT_FALSE(readInt(*v, "i", i));
    EXPECT_FALSE(readInt(*v, "f", i));
    EXPECT_FALSE(readBool(*v, "b", b));
    EXPECT_FALSE(readStringList(*v, "l", l));
    auto err = readInt(*v, "i", i);
    EXPECT_NE(err.error().message.find("\"i\""), std::string::npos);
}

TEST(JsonValue, EqualFold) {
    EXPECT_TRUE(equalFold("Veskari Self Learning Agent", "veskari self learning agent"));
    EXPECT_TRUE(equalFold("RUNSUBAGENT", "runSubagent"));
    EXPECT_TRUE(equalFold("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"));  // Été / éTÉ
    EXPECT_FALSE(equalFold("agent", "agents"));
    EXPECT_FALSE(equalFold("a\xFF", "a\xFE"));
    // Dotted and dotless i have no case partner to fold with.
    EXPECT_FALSE(equalFold("\xC4\xB0", "\xC4\xB1"));
}

TEST(JsonValue, ToLowerUnicode) {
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
}  // namespace tarnwell::json
