/*
 * Checks the markdown writer's formatting. It covers the choice between an inline backticked value
 * and a fenced text block, and the rewriting of record headings found inside values. It also
 * covers the plain number form and which bullets the writers drop when a value is blank or absent.
 * The remaining tests lay out nested JSON values with appendMarkdownAnyBullet: sorted keys,
 * numbered items, and a depth cut. Expected fenced text comes from the support helper fenced, and
 * JSON input from parseOrFail.
 */
#include "markdown/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "json/value.h"
#include "json/writer.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::fenced;
using support::parseOrFail;

TEST(MarkdownWriter, ValueFormatters) {
    struct Case {
        std::string text;
        std::string inlineValue;
        std::string awareValue;
    };
    // The inline limit sits between 160 and 161 characters of x: 160 stays inline and 161 is
    // fenced.
    const std::string x160(160, 'x');
    const std::string x161(161, 'x');
    std::string wide;
    // One hundred two-byte characters make 200 bytes, and the case below is fenced, so the limit
    // counts bytes rather than characters.
    for (int i = 0; i < 100; ++i) wide += "\xC3\xA9";  // 100 characters, 200 bytes
    // Inline values are trimmed, each backtick becomes an apostrophe, and text that is blank or
    // empty writes nothing.
    const Case cases[] = {
        {" a`b ", "`a'b`", "`a'b`"},
        {"   ", "", ""},
        {"", "", ""},
        {x160, "`" + x160 + "`", "`" + x160 + "`"},
        {x161, "`" + x161 + "`", fenced(x161)},
        {"a\nb", "`a b`", fenced("a\nb")},
        {wide, "`" + wide + "`", fenced(wide)},
        // Three backticks: apostrophes inline; in a fence only runs of three
        // change, scanning from the left, and a single one stays.
        {"x\n```\n````\n`", "`x ''' '''' '`", fenced("x\n'''\n'''`\n`")},
        // Line breaks never split an inline value; a lone carriage return is
        // no line break for the fence test.
        {"a\r\n\r\nb\rc", "`a b c`", fenced("a\r\n\r\nb\rc")},
        {"a\rb", "`a b`", "`a b`"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(markdownInline(c.text), c.inlineValue) << c.text;
        EXPECT_EQ(markdownMultilineAwareValue(c.text), c.awareValue) << c.text;
    }
    // Tabs, line feeds and no-break spaces collapse to one space, and the ends are trimmed.
    EXPECT_EQ(markdownListItemValue(" a \t\n b\xC2\xA0" "c "), "`a b c`");
    EXPECT_EQ(markdownListItemValue(" \n "), "");
}

TEST(MarkdownWriter, RecordHeadingsInsideValuesLoseThePlainBlank) {
    // Inline text that carries "## Session Event:" or "## Veskari Audit Judgment" gets a no-break
    // space after the hashes. The block splitter matches the plain-blank form even in the middle
    // of a line, so this keeps values from opening blocks.
    const std::string nbsp = "\xC2\xA0";
    EXPECT_EQ(markdownInline("x\n## Session Event: Stop Review Handoff (turn-00009)"),
              "`x ##" + nbsp + "Session Event: Stop Review Handoff (turn-00009)`");
    EXPECT_EQ(markdownInline("### Session Event: a ## Veskari Audit Judgment"),
              "`###" + nbsp + "Session Event: a ##" + nbsp + "Veskari Audit Judgment`");
    EXPECT_EQ(markdownLineSafeText("Pre\r\n## Session Event: x"), "Pre ##" + nbsp + "Session Event: x");
    // A heading that the folding of a line break puts together is caught too.
    EXPECT_EQ(markdownInline("a ##\r\nSession Event: b"), "`a ##" + nbsp + "Session Event: b`");
    // Other "##" texts and fenced values are written as they are.
    EXPECT_EQ(markdownInline("## Fix the build"), "`## Fix the build`");
    // Fenced lines are left alone because the splitter ignores lines inside a text fence.
    EXPECT_EQ(markdownMultilineAwareValue("a\n## Session Event: x"), fenced("a\n## Session Event: x"));
}

TEST(MarkdownWriter, PlainNumberForm) {
    // Exponent form starts when the decimal exponent drops below -4 or reaches 6: 123456.5 stays
    // plain while 1234567 becomes 1.234567e+06. As many digits are printed as the value needs, 17
    // for 0.1 + 0.2. The sign of -0 is kept.
    const std::pair<double, std::string> cases[] = {
        {123456, "123456"},   {1234567, "1.234567e+06"}, {1000000, "1e+06"}, {0.0001, "0.0001"},
        {0.00001, "1e-05"},   {-0.0, "-0"},              {0, "0"},           {1.5, "1.5"},
        {-2, "-2"},           {123456.5, "123456.5"},    {1e21, "1e+21"},    {0.1 + 0.2, "0.30000000000000004"},
        {-1.25e-7, "-1.25e-07"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(markdownPlainNumber(value), text) << text;
}

// A count is written as its digits at any size, a number from the input in
// its plain number form; the JSON text gives both as digits.
TEST(MarkdownWriter, CountsAreDigits) {
    // A count prints all its digits, even INT64_MAX. A number holding the same 1000006 uses the
    // plain number form and becomes 1.000006e+06.
    const std::pair<json::Value, std::string> cases[] = {
        {json::Value::fromCount(1000006), "- V: `1000006`\n"},
        {json::Value::fromCount(0), "- V: `0`\n"},
        {json::Value::fromCount(INT64_MAX), "- V: `9223372036854775807`\n"},
        {json::Value::fromNumber(1000006), "- V: `1.000006e+06`\n"},
        {json::Value::fromNumber(24), "- V: `24`\n"},
    };
    for (const auto& [value, want] : cases) {
        std::string b;
        appendMarkdownAnyBullet(b, "V", &value);
        EXPECT_EQ(b, want);
    }
    json::Value wrapper = json::Value::makeObject();
    wrapper.set("omitted_items", json::Value::fromCount(INT64_MAX));
    wrapper.set("n", json::Value::fromNumber(1e21));
    // Keys come out sorted ("n" before "omitted_items"), not in the order they were set.
    EXPECT_EQ(json::toCompactJson(wrapper), R"({"n":1e+21,"omitted_items":9223372036854775807})");
}

TEST(MarkdownWriter, BulletWriters) {
    // Blank values, absent booleans, a zero count and an empty list write nothing. A false boolean
    // is written, and so is a list whose items are all blank (header only). Blank list items are
    // dropped but duplicates stay. Each indent level adds two spaces, and a fenced value follows
    // its label after a blank line.
    std::string b;
    appendMarkdownBullet(b, "Blank", "  ");
    appendMarkdownBullet(b, "Model", markdownInline("gpt"));
    appendMarkdownIndentedBullet(b, 1, "Summary", markdownMultilineAwareValue("one\ntwo"));
    appendMarkdownBoolBullet(b, "Absent", std::nullopt);
    appendMarkdownBoolBullet(b, "Hard Fail", false);
    appendMarkdownIndentedBoolBullet(b, 2, "Ok", true);
    appendMarkdownIntBullet(b, "Zero", 0);
    appendMarkdownIntBullet(b, "Count", -3);
    appendMarkdownStringList(b, "Empty", {});
    appendMarkdownStringList(b, "Items", {"a  b", " ", "c\nd", "a  b"});
    appendMarkdownStringList(b, "Only Blanks", {" ", ""});
    appendMarkdownIndentedCollectionHeader(b, 1, "Header");
    EXPECT_EQ(b,
              "- Model: `gpt`\n"
              "  - Summary: \n"
              "\n"
              "```text\n"
              "one\n"
              "two\n"
              "```\n"
              "- Hard Fail: `false`\n"
              "    - Ok: `true`\n"
              "- Count: `-3`\n"
              "- Items:\n"
              "  - `a b`\n"
              "  - `c d`\n"
              "  - `a b`\n"
              "- Only Blanks:\n"
              "  - Header:\n");
}

TEST(MarkdownWriter, NestedValueLayout) {
    // Object keys are sorted, array items are labeled "Item N" from 1, and a string with a line
    // break is fenced under its bullet.
    json::Value payload = parseOrFail(R"({"b":1,"a":{"x":[true,"two\nlines"]}})");
    std::string b;
    appendMarkdownAnyBullet(b, "Hook Payload", &payload);
    EXPECT_EQ(b,
              "- Hook Payload:\n"
              "  - a:\n"
              "    - x:\n"
              "      - Item 1: `true`\n"
              "      - Item 2: \n"
              "\n"
              "```text\n"
              "two\n"
              "lines\n"
              "```\n"
              "  - b: `1`\n");
}

TEST(MarkdownWriter, AnyValueKindsAndAbsentEntries) {
    struct Case {
        std::string json;
        std::string expected;
    };
    // Keys sort in byte order, so "B" precedes "a". Null, blank strings and empty containers are
    // skipped. A skipped array entry keeps its number, so "x" stays "Item 2".
    const Case cases[] = {
        {R"({"b":1,"a":2,"B":3})", "- V:\n  - B: `3`\n  - a: `2`\n  - b: `1`\n"},
        {R"({"n":null,"s":" ","a":[],"o":{},"k":"v"})", "- V:\n  - k: `v`\n"},
        {R"([null,"x"])", "- V:\n  - Item 2: `x`\n"},
        {R"({"n":1234567,"f":false})", "- V:\n  - f: `false`\n  - n: `1.234567e+06`\n"},
        {R"("text")", "- V: `text`\n"},
        {R"(0.00001)", "- V: `1e-05`\n"},
        {R"(null)", ""},
        {R"("  ")", ""},
        {R"([])", ""},
        {R"({})", ""},
    };
    for (const Case& c : cases) {
        json::Value v = parseOrFail(c.json);
        std::string b;
        appendMarkdownAnyBullet(b, "V", &v);
        EXPECT_EQ(b, c.expected) << c.json;
    }
    std::string b;
    // A null value pointer writes nothing.
    appendMarkdownIndentedAnyBullet(b, "V", static_cast<const json::Value*>(nullptr));
    EXPECT_EQ(b, "");
}

TEST(MarkdownWriter, ContainersBelowDepthFourAreNotOpened) {
    // Depths 0 to 5: the sixth object shows its header and one "Value" bullet.
    json::Value v = parseOrFail(R"({"d1":{"d2":{"d3":{"d4":{"d5":{"deep":1}}}}}})");
    std::string b;
    appendMarkdownAnyBullet(b, "V", &v);
    EXPECT_EQ(b,
              "- V:\n"
              "  - d1:\n"
              "    - d2:\n"
              "      - d3:\n"
              "        - d4:\n"
              "          - d5:\n"
              "            - Value: `max-depth`\n");
    // The same cut for arrays.
    json::Value a = parseOrFail(R"([[[[[[1]]]]]])");
    b.clear();
    appendMarkdownAnyBullet(b, "A", &a);
    EXPECT_EQ(b,
              "- A:\n"
              "  - Item 1:\n"
              "    - Item 1:\n"
              "      - Item 1:\n"
              "        - Item 1:\n"
              "          - Item 1:\n"
              "            - Value: `max-depth`\n");
}

}  // namespace
}  // namespace tarnwell
