#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarnwell::json
