/*
 * Checks the markdown reader against text the markdown writers produce. Text is split with
 * splitMarkdownLines and walked line by line through parseMarkdownBulletAt, which reports level,
 * label and value. For a fenced value it also moves the caller's index forward. The tests cover
 * block splitting on the session-event heading, heading lines, one-line bullets, fenced values
 * after a bullet, and the scalar readers. Most cases are tables, with the input or a case name
 * streamed into each failure message.
 */
#include "markdown/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/writer.h"

namespace tarnwell {
namespace {

// Copy of a parsed bullet's level, label and value; the defaulted equality lets a whole vector of
// results be checked in one EXPECT_EQ.
struct ReadBullet {
    int level;
    std::string label;
    std::string value;
    bool operator==(const ReadBullet&) const = default;
};

// Every bullet of the text, walked the way the audit reader walks a block.
std::vector<ReadBullet> readBullets(std::string_view text) {
    std::vector<std::string_view> lines = splitMarkdownLines(text);
    std::vector<ReadBullet> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The index goes in by reference; for a fenced value the call leaves it on the last line
        // the value used, so the loop's ++i resumes after the fence and the fenced lines are never
        // read as bullets.
        if (auto b = parseMarkdownBulletAt(lines, i)) out.push_back({b->Level, b->Label, b->Value});
    }
    return out;
}

TEST(MarkdownReader, ReadsBackWhatTheWritersWrote) {
    const std::string fencedText =
        "first line\n"
        "## Session Event: Stop Review Handoff (turn-00002)\n"
        "    indented: with a colon\n"
        "- a dash line\n"
        "````\n"
        "last";
    std::string b = "## Session Event: X\n\n### Evidence\n";
    appendMarkdownBullet(b, "User Request", markdownMultilineAwareValue(fencedText));
    appendMarkdownBullet(b, "Model", markdownInline("gpt: 5"));
    // Two hundred characters is past the writer's inline limit, so this value is fenced; it still
    // reads back at level 1 with its text intact.
    appendMarkdownIndentedBullet(b, 1, "Summary", markdownMultilineAwareValue(std::string(200, 's')));
    // A list reads back as a header bullet with an empty value, followed by one unlabeled level-1
    // bullet per item.
    appendMarkdownStringList(b, "References", {"README.md", "docs/a b.md"});
    appendMarkdownIntBullet(b, "Count", -42);
    appendMarkdownBoolBullet(b, "Hard Fail", true);

    std::vector<ReadBullet> got = readBullets(b);
    // The fenced value comes back whole: its "## " line and its dash line are
    // text, and its four backticks were written as three apostrophes and one.
    std::vector<ReadBullet> want = {
        {0, "User Request", "first line\n## Session Event: Stop Review Handoff (turn-00002)\n"
                            "    indented: with a colon\n- a dash line\n'''`\nlast"},
        {0, "Model", "gpt: 5"},
        {1, "Summary", std::string(200, 's')},
        {0, "References", ""},
        {1, "", "README.md"},
        {1, "", "docs/a b.md"},
        {0, "Count", "-42"},
        {0, "Hard Fail", "true"},
    };
    EXPECT_EQ(got, want);
    // Entries 6 and 7 of the expected vector are the Count and Hard Fail bullets; their values are
    // still text here.
    EXPECT_EQ(markdownIntValue(got[6].value), -42);
    EXPECT_TRUE(markdownBoolValue(got[7].value));
    // Only the record's own heading opens a block.
    EXPECT_EQ(splitMarkdownBlocks(b, kSessionEventHeading).size(), 1u);
}

TEST(MarkdownReader, SplitBlocks) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> blocks;
    };
    // A trailing line feed yields one more empty line in the last block. A heading mention inside
    // a bullet line still opens a block, which is why the writer neutralizes such mentions. Text
    // before the first heading is dropped.
    const Case cases[] = {
        {"header dropped, final line feed adds an empty line",
         "# Log\nintro\n## Session Event: A\nx\n## Session Event: B\ny\n",
         {"## Session Event: A\nx\n", "## Session Event: B\ny\n\n"}},
        {"no final line feed", "## Session Event: A\nx", {"## Session Event: A\nx\n"}},
        {"deeper heading and a mention on a bullet line open blocks",
         "### Session Event: a\n- Note: `see ## Session Event: here`\n",
         {"### Session Event: a\n", "- Note: `see ## Session Event: here`\n\n"}},
        {"fenced lines open none; the closing fence is tested outside",
         "## Session Event: A\n```text\n## Session Event: inside\n```\n## Session Event: B\n",
         {"## Session Event: A\n```text\n## Session Event: inside\n```\n", "## Session Event: B\n\n"}},
        {"a record inside a markdown fence is not found",
         "```markdown\n## Session Event: A\n```\n", {}},
        {"case matters", "## session event: A\n", {}},
        {"no heading", "just text\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitMarkdownBlocks(c.text, kSessionEventHeading), c.blocks) << c.name;
        std::vector<std::string_view> views = splitMarkdownBlockViews(c.text, kSessionEventHeading);
        ASSERT_EQ(views.size(), c.blocks.size()) << c.name;
        // The last block is not compared, because its string form can hold a line feed the source
        // lacks: "y\n" comes back as "y\n\n".
        for (std::size_t i = 0; i + 1 < views.size(); ++i) EXPECT_EQ(views[i], c.blocks[i]) << c.name;
    }
}

TEST(MarkdownReader, Headings) {
    struct Case {
        std::string line;
        std::optional<MarkdownHeadingLine> want;
    };
    // The level is the count of hashes, eight still accepted. A plain space must follow the
    // hashes; a tab or a missing space fails, as do bare hashes. Blanks around the line are
    // trimmed.
    const Case cases[] = {
        {"#### Potential Lesson 1", MarkdownHeadingLine{4, "Potential Lesson 1"}},
        {"  ## Veskari Audit Judgment  ", MarkdownHeadingLine{2, "Veskari Audit Judgment"}},
        {"######## deep", MarkdownHeadingLine{8, "deep"}},
        {"##Title", std::nullopt},
        {"#", std::nullopt},
        {"###", std::nullopt},
        {"#\tword", std::nullopt},
        {"text # not", std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = markdownHeading(c.line);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.line;
        if (got) {
            EXPECT_EQ(got->Level, c.want->Level) << c.line;
            EXPECT_EQ(got->Text, c.want->Text) << c.line;
        }
    }
}

TEST(MarkdownReader, SingleLineBullets) {
    struct Case {
        std::string line;
        std::optional<ReadBullet> want;
    };
    // Level comes from leading spaces: four give 2 and three give 1, while a tab gives 0. The
    // label ends at the first colon ("10:30" splits into 10 and 30). A wholly backticked value
    // keeps its colon and has no label. "(None)" and "(EMPTY)" read as empty, but "(nothing)"
    // stays. A bullet needs "- ".
    const Case cases[] = {
        {"    - Evidence: x", ReadBullet{2, "Evidence", "x"}},
        {"   - x", ReadBullet{1, "", "x"}},
        {"\t- Tab: y", ReadBullet{0, "Tab", "y"}},
        {"- 10:30", ReadBullet{0, "10", "30"}},
        {"- `a: b`", ReadBullet{0, "", "a: b"}},
        {"- Label: `(None)`", ReadBullet{0, "Label", ""}},
        {"- Label: (EMPTY)", ReadBullet{0, "Label", ""}},
        {"- Label: (nothing)", ReadBullet{0, "Label", "(nothing)"}},
        {"- Label:", ReadBullet{0, "Label", ""}},
        {"-x", std::nullopt},
        {"* x", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> lines = {c.line};
        std::size_t i = 0;
        auto got = parseMarkdownBulletAt(lines, i);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.line;
        if (got) {
            EXPECT_EQ((ReadBullet{got->Level, got->Label, got->Value}), *c.want) << c.line;
        }
        // A bullet with no fenced block below it leaves the index where it was.
        EXPECT_EQ(i, 0u);
    }
    std::vector<std::string_view> lines = {"- a: b"};
    std::size_t past = 1;
    // An index at or past the end yields no bullet.
    EXPECT_FALSE(parseMarkdownBulletAt(lines, past));
}

TEST(MarkdownReader, FencedValueAfterABullet) {
    struct Case {
        std::string name;
        std::string text;
        std::string value;
        std::size_t index;  // where the walk stands afterwards
    };
    // Only a "```text" fence, possibly after blank lines, supplies the value; the value comes back
    // trimmed. When no block follows, the index stays on the bullet line. An unterminated block
    // runs to the last line, and the index ends there.
    const Case cases[] = {
        {"blank lines, then a block", "- Summary:\n\n  \n```text\n  one\ntwo  \n```\nafter", "one\ntwo", 6},
        {"a bare fence is no block", "- Summary:\n\n```\none\n```", "", 0},
        {"another info string is no block", "- Summary:\n```markdown\none\n```", "", 0},
        {"unterminated block takes the rest", "- Summary:\n```text\none\ntwo", "one\ntwo", 3},
        {"quoted text loses its backticks", "- Summary:\n```text\n`x`\n```", "x", 3},
        {"nothing follows", "- Summary:", "", 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> lines = splitMarkdownLines(c.text);
        std::size_t i = 0;
        auto got = parseMarkdownBulletAt(lines, i);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->Label, "Summary") << c.name;
        EXPECT_EQ(got->Value, c.value) << c.name;
        EXPECT_EQ(i, c.index) << c.name;
    }
}

TEST(MarkdownReader, ValueReaders) {
    // Outer blanks are trimmed and then one pair of backticks is removed, keeping inner spaces: "
    // ``x`` " gives "`x`". A lone backtick is left as it is.
    const std::pair<std::string, std::string> unquote[] = {
        {"`", "`"}, {"``", ""}, {"`  x`", "  x"}, {" ``x`` ", "`x`"}, {" plain ", "plain"},
    };
    for (const auto& [in, out] : unquote) EXPECT_EQ(markdownUnquoteInline(in), out) << in;
    EXPECT_TRUE(isQuotedMarkdownListValue(" `` "));
    EXPECT_TRUE(isQuotedMarkdownListValue("`"));
    EXPECT_FALSE(isQuotedMarkdownListValue("`a"));
    // Unquoting runs before the "(none)" check, so a backticked "(none)" with spaces inside still
    // normalizes to empty.
    EXPECT_EQ(normalizeMarkdownParsedValue("` (none) `"), "");
    EXPECT_EQ(normalizeMarkdownParsedValue("`  x `"), "  x ");

    // Only an optional single sign and decimal digits, with surrounding blanks, are accepted.
    // Fractions, inner blanks, hex and values beyond 64 bits all give 0, while INT64_MIN itself is
    // accepted.
    const std::pair<std::string, std::int64_t> ints[] = {
        {"12", 12},  {"+12", 12}, {" -3 ", -3}, {"1.0", 0}, {"1 2", 0}, {"", 0}, {"+", 0}, {"+-5", 0},
        {"--5", 0},  {"12345678901234567890", 0}, {"-9223372036854775808", INT64_MIN}, {"0x10", 0},
    };
    for (const auto& [in, out] : ints) EXPECT_EQ(markdownIntValue(in), out) << in;
    // Only "true", in any letter case and after trimming, reads as true; "yes" and "1" do not.
    for (std::string t : {"true", "TRUE", " True "}) EXPECT_TRUE(markdownBoolValue(t)) << t;
    for (std::string f : {"yes", "1", "truee", ""}) EXPECT_FALSE(markdownBoolValue(f)) << f;

    // The label must match exactly on a top-level bullet, and an empty value gives no result.
    // "Last Rendered Event ID" does not match "ID", and an indented bullet is skipped.
    EXPECT_EQ(markdownBulletRawValue("- ID: abc ", "ID"), std::optional<std::string>("abc"));
    EXPECT_EQ(markdownBulletRawValue("- ID:", "ID"), std::nullopt);
    EXPECT_EQ(markdownBulletRawValue("- Last Rendered Event ID: x", "ID"), std::nullopt);
    EXPECT_EQ(markdownBulletRawValue("  - ID: x", "ID"), std::nullopt);
}

}  // namespace
}  // namespace tarnwell
