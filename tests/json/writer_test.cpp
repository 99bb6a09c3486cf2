/*
 * Tests the JSON writer's pieces one at a time: number formatting, string quoting, compact and
 * indented output, and a Writer that hands text to a sink. It ends with text that must read back
 * through parseJson and write out unchanged.
 */
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace tarnwell::json {
namespace {

// The cases show the bounds of plain decimal form: 1e20 is written out in full while 1e21 takes an
// exponent, and 1e-6 is plain while 1e-7 is not. The literal 9007199254740993.0 rounds to 2^53 as
// a double, so "...992" is expected. 2^60 is written as 1152921504606847000, with its shortest
// digits padded by zeros.
TEST(JsonWriter, NumberForms) {
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {5, "5"},
        {-5, "-5"},
        {0, "0"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-10, "1.5e-10"},
        {1e-100, "1e-100"},
        {123456789.125, "123456789.125"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {9007199254740993.0, "9007199254740992"},
        // Past 2^53: the shortest digits that read back, padded with zeros.
        {12345678901234567890.0, "12345678901234567000"},
        {-12345678901234567890.0, "-12345678901234567000"},
        {18014398509481984.0, "18014398509481984"},
        {1152921504606846976.0, "1152921504606847000"},
        {123456789012345678901.0, "123456789012345680000"},
        {9.999999999999999e20, "999999999999999900000"},
    };
    // The input is streamed after a failure so that a mismatch names the number.
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.in), c.out) << c.in;
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string in;
        const char* out;
    } cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"<a>&", R"("\u003ca\u003e\u0026")"},
        {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"a\xFF" "b", R"("a\ufffdb")"},
        {"\xE2\x82", R"("\ufffd\ufffd")"},
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
        {"\x7f", "\"\x7f\""},
    };
    for (const Case& c : cases) {
        std::string out;
        appendQuoted(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

// Plain text is copied in blocks of sixteen bytes: every byte that needs a
// look must be found wherever it falls, at a block's edge or across two.
TEST(JsonWriter, StringEscapesAtEveryPlaceInLongText) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"\"", R"(\")"},
        {"\n", R"(\n)"},
        {std::string("\0", 1), R"(\u0000)"},
        {"&", R"(\u0026)"},
        {"\xE2\x80\xA8", R"(\u2028)"},
        {"\xE2\x80\xA9", R"(\u2029)"},
        {"\xE2\x80\xAA", "\xE2\x80\xAA"},
        {"\xE2\x86\x92", "\xE2\x86\x92"},
        {"\xFF", R"(\ufffd)"},
        {"\xE2\x80", R"(\ufffd\ufffd)"},
    };
    for (const Case& c : cases) {
        // The padding always totals 37 bytes, so the case slides through every offset of the first
        // three 16-byte blocks. At before=15, for example, a three-byte sequence occupies bytes 15
        // to 17 and straddles the first block edge.
        for (std::size_t before = 0; before <= 35; ++before) {
            const std::string head(before, 'a');
            const std::string tail(37 - before, 'b');
            std::string out;
            appendQuoted(out, head + c.in + tail);
            EXPECT_EQ(out, "\"" + head + c.out + tail + "\"") << before;
        }
    }
}

// Texts thick with bytes to escape, several in one block and sequences
// across blocks, against an escape done a piece at a time.
TEST(JsonWriter, DenseEscapesMatchACodePointAtATime) {
    // Each piece is a whole character or a lone bad byte, so its escape does not depend on its
    // neighbours, and concatenating the pieces' escapes gives the expected output.
    const std::vector<std::pair<std::string, std::string>> pieces = {
        {"a", "a"},           {"\"", "\\\""},          {"\\", "\\\\"},
        {"\n", "\\n"},        {"<", "\\u003c"},         {std::string("\x01", 1), "\\u0001"},
        {"\xC3\xA9", "\xC3\xA9"}, {"\xE2\x80\xA8", "\\u2028"}, {"\xE2\x86\x92", "\xE2\x86\x92"},
        {"0123456789", "0123456789"},
        {"\xFF", "\\ufffd"},  // last: only every fourth text is ill-formed
    };
    // A fixed seed makes the 2000 texts the same on every run.
    std::mt19937 random(20261214);
    for (int round = 0; round < 2000; ++round) {
        std::string in, expected = "\"";
        // Each text holds between 0 and 39 pieces, so the empty text is also produced.
        const int count = static_cast<int>(random() % 40);
        for (int k = 0; k < count; ++k) {
            // The last piece, "\xFF", is drawn only when round%4 is 0, so the other three rounds
            // in four test well-formed text.
            const auto& piece = pieces[random() % (pieces.size() - (round % 4 == 0 ? 0 : 1))];
            in += piece.first;
            expected += piece.second;
        }
        expected += "\"";
        std::string out;
        appendQuoted(out, in);
        ASSERT_EQ(out, expected) << round;
    }
}

TEST(JsonWriter, CompactAndIndentedForms) {
    Value v = Value::makeObject({
        {"b", Value::makeArray({Value::fromNumber(1), Value::fromString("x")})},
        {"a", Value::makeObject()},
        {"c", Value::makeArray()},
        {"d", Value::makeObject({{"z", Value::null()}, {"y", Value::fromBool(true)}})},
    });
    // Keys come out byte-sorted at both nesting levels even though they were given out of order.
    EXPECT_EQ(toCompactJson(v), R"({"a":{},"b":[1,"x"],"c":[],"d":{"y":true,"z":null}})");
    // The indented form uses two spaces per level and ": " after keys. Empty containers stay on
    // one line, and there is no trailing newline.
    EXPECT_EQ(toIndentedJson(v),
              "{\n"
              "  \"a\": {},\n"
              "  \"b\": [\n"
              "    1,\n"
              "    \"x\"\n"
              "  ],\n"
              "  \"c\": [],\n"
              "  \"d\": {\n"
              "    \"y\": true,\n"
              "    \"z\": null\n"
              "  }\n"
              "}");
}

// A writer with a sink hands the same text over in pieces, however small
// the pieces are allowed to be.
TEST(JsonWriter, ASinkGetsTheSameTextInPieces) {
    const Value v = Value::makeObject({
        {"list", Value::makeArray({Value::fromNumber(1), Value::makeObject({{"k", Value::fromString("v<")}}),
                                   Value::makeArray({Value::makeArray()})})},
        {"text", Value::fromString(std::string(100, '"'))},
        {"empty", Value::makeObject()},
    });
    for (bool indent : {false, true}) {
        // With no sink set, the whole text stays in out and serves as the reference.
        Writer whole;
        whole.indent = indent;
        writeValue(whole, v);
        // Thresholds of 0 and 1 force a hand-over at nearly every step, while 100 allows larger
        // pieces.
        for (std::size_t sinkAt : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{100}}) {
            SCOPED_TRACE(sinkAt);
            Writer w;
            w.indent = indent;
            std::vector<std::string> pieces;
            w.sink = [&pieces](std::string_view piece) { pieces.emplace_back(piece); };
            w.sinkAt = sinkAt;
            writeValue(w, v);
            std::string joined;
            for (const std::string& piece : pieces) {
                EXPECT_FALSE(piece.empty());
                joined += piece;
            }
            if (sinkAt <= 1) {
                EXPECT_GT(pieces.size(), 5u);  // one before every key and element
            }
            // Text not yet handed over when writeValue returns is still in w.out, so the pieces
            // plus that remainder must equal the reference.
            EXPECT_EQ(joined + w.out, whole.out);
        }
    }
}

TEST(JsonWriter, RoundTripsThroughReader) {
    // Each document is already in the writer's own form, with sorted keys, compact spacing, the
    // number form "-3e-7" and escaped '<' and U+2028. Parsing and writing it again must therefore
    // reproduce the same bytes.
    const char* docs[] = {
        R"({"a":[1,2.5,-3e-7,true,false,null],"b":{"c":"\u003c\u2028"}})",
        R"([])",
        R"("x")",
    };
    for (const char* d : docs) {
        auto v = parseJson(d);
        ASSERT_TRUE(v) << d;
        EXPECT_EQ(toCompactJson(*v), d);
    }
}

}  // namespace
}  // namespace tarnwell::json
