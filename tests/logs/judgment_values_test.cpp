/*
 * Tests the value cleaners used when reading judgment fields: splitting a Markdown link, canonical
 * forms for paths, session ids, refined-lesson names and asset paths, defaulting lesson target
 * assets, and deciding when a host follow-up holds nothing.
 */
#include <gtest/gtest.h>

#include "logs/judgment_values.h"

namespace tarnwell {
namespace {

// A value, once trimmed and stripped of one pair of backticks, is a link only if it starts with an
// opening bracket, the label is not empty before trimming, the first bracket-parenthesis pair
// splits label from target, and the text ends with a closing parenthesis; so [a](b)(d) keeps b)(d
// as its target.
TEST(MarkdownLinkParts, SplitsAtTheFirstBracketParenthesis) {
    struct Case {
        const char* in;
        bool link;
        const char* label;
        const char* target;
    } cases[] = {
        {"[a](b)", true, "a", "b"},
        {"  `[ a ]( b )`  ", true, "a", "b"},
        {"[  ](b)", true, "", "b"},
        {"[a]()", true, "a", ""},
        {"[a](b)(d)", true, "a", "b)(d"},
        {"[a](b](c)", true, "a", "b](c"},
        {"[](b)", false, "", ""},
        {"[a]", false, "", ""},
        {"[a] (b)", false, "", ""},
        {"x [a](b)", false, "", ""},
        {"`[a](b)", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        MarkdownLink got = markdownLinkParts(c.in);
        EXPECT_EQ(got.IsLink, c.link) << c.in;
        EXPECT_EQ(got.Label, c.label) << c.in;
        EXPECT_EQ(got.Target, c.target) << c.in;
    }
}

// Each canonicalizer is called through the same function-pointer type, one table row per input.
TEST(JudgmentValues, CanonicalForms) {
    using Canonicalizer = std::string (*)(std::string_view);
    // Paths are trimmed and unquoted; a link gives its target or else its label, and an empty pair
    // of brackets is no link, so that text stays whole.
    const Canonicalizer path = canonicalMachineReadablePathValue;
    // A session value that ends, after trailing slashes, in a name with the case-sensitive -log.md
    // suffix gives that name without the suffix, so .github/.veskari/abc-log.md gives abc; other
    // values stay whole.
    const Canonicalizer session = canonicalSessionIdentifierValue;
    // Placeholder words such as None, N/A, NULL, nil and na become empty, even in backticks; other
    // text is only trimmed and unquoted, keeping its case.
    const Canonicalizer refines = normalizeRefinesExistingLesson;
    // An asset link is reduced to its target only when its label is blank or exactly equals the
    // target; otherwise the whole link stays.
    const Canonicalizer asset = canonicalMachineReadableAssetValue;
    struct Case {
        const char* what;
        Canonicalizer fn;
        const char* in;
        const char* want;
    } cases[] = {
        {"path in backticks", path, "`a/b-log.md`", "a/b-log.md"},
        {"path trimmed inside backticks", path, " `  a/b-log.md ` ", "a/b-log.md"},
        {"path link gives its target", path, "[log](a/b-log.md)", "a/b-log.md"},
        {"path link without target gives its label", path, "[a/b-log.md]()", "a/b-log.md"},
        {"path link of blanks only", path, "[ ]( )", ""},
        {"path: nothing between the brackets is no link", path, "[](a/b-log.md)", "[](a/b-log.md)"},
        {"path of blanks", path, " \t ", ""},
        {"path of empty backticks", path, "``", ""},
        {"path keeps a lone backtick", path, "`", "`"},

        {"session bare", session, "abc", "abc"},
        {"session from a log path", session, ".github/.veskari/abc-log.md", "abc"},
        {"session from a quoted log path", session, "`.github/.veskari/abc-log.md`", "abc"},
        {"session from a link target", session, "[the log](.github/.veskari/abc-log.md)", "abc"},
        {"session: other paths stay whole", session, "sessions/abc", "sessions/abc"},
        {"session: trailing slash after the log name", session, "a/abc-log.md//", "abc"},
        {"session: the suffix alone", session, "-log.md", ""},
        {"session: suffix compared case-sensitively", session, "a/abc-LOG.md", "a/abc-LOG.md"},
        {"session of slashes only", session, "//", "//"},
        {"session of blanks", session, "  ", ""},

        {"refines None", refines, "None", ""},
        {"refines N/A", refines, " N/A ", ""},
        {"refines NULL", refines, "NULL", ""},
        {"refines nil in backticks", refines, "`nil`", ""},
        {"refines na", refines, "na", ""},
        {"refines blanks", refines, "   ", ""},
        {"refines: a longer text is kept", refines, " none yet ", "none yet"},
        {"refines: n.a. is kept", refines, "n.a.", "n.a."},
        {"refines keeps its case", refines, "`Keep Tests Green`", "Keep Tests Green"},

        {"asset in backticks", asset, "`.github/copilot-instructions.md`", ".github/copilot-instructions.md"},
        {"asset link naming its target", asset, "[.github/copilot-instructions.md](.github/copilot-instructions.md)",
         ".github/copilot-instructions.md"},
        {"asset link with blank label", asset, "[ ](docs/x.md)", "docs/x.md"},
        {"asset labelled link stays whole", asset, "[instructions](.github/copilot-instructions.md)",
         "[instructions](.github/copilot-instructions.md)"},
        {"asset label differing by case stays whole", asset, "[Docs/X.md](docs/x.md)", "[Docs/X.md](docs/x.md)"},
        {"asset link without target stays whole", asset, " `[docs/x.md]()` ", "[docs/x.md]()"},
        {"asset of blanks", asset, "  ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.fn(c.in), c.want) << c.what;
    }
}

// The function returns a new list: each target is made canonical, a result that would be blank
// becomes .github/copilot-instructions.md, a labelled link stays as written, and the input list is
// left unchanged.
TEST(JudgmentValues, LessonTargetAssetsAreCanonicalAndNeverBlank) {
    EXPECT_TRUE(canonicalizedPotentialLessonTargetAssets({}).empty());

    LessonEvaluationScores scores;
    scores.Verdict = "keep";
    const std::vector<PotentialLesson> given = {
        {"no target", "", "", "selected", scores},
        {"blank target", "", " \t", "potential", std::nullopt},
        {"empty backticks", "", "``", "declined", std::nullopt},
        {"labelled link", "", "[notes](docs/x.md)", "potential", std::nullopt},
        {"quoted", "older lesson", "`docs/y.md`", "applied", std::nullopt},
    };
    const std::vector<PotentialLesson> before = given;

    std::vector<PotentialLesson> got = canonicalizedPotentialLessonTargetAssets(given);

    std::vector<PotentialLesson> want = given;
    want[0].TargetAsset = ".github/copilot-instructions.md";
    want[1].TargetAsset = ".github/copilot-instructions.md";
    want[2].TargetAsset = ".github/copilot-instructions.md";
    want[4].TargetAsset = "docs/y.md";
    EXPECT_EQ(got, want);
    EXPECT_EQ(given, before);
}

// nullopt and white-space-only strings both count as empty.
TEST(JudgmentValues, HostFollowUpEmptyUnlessSomeFieldCarriesSomething) {
    EXPECT_TRUE(hostFollowUpEmpty(std::nullopt));
    HostFollowUp blank{" ", "\t", "", " ", "", "\n", "", {}, " "};
    EXPECT_TRUE(hostFollowUpEmpty(blank));

    // Member pointers let the loop set one string field at a time, showing that any single
    // non-blank field makes the follow-up non-empty.
    std::string HostFollowUp::*fields[] = {
        &HostFollowUp::Status, &HostFollowUp::Coordinator, &HostFollowUp::TargetAsset,
        &HostFollowUp::TargetAssetType, &HostFollowUp::Route, &HostFollowUp::Summary,
        &HostFollowUp::CompletedAt, &HostFollowUp::NoWriteReason,
    };
    for (auto field : fields) {
        HostFollowUp f = blank;
        f.*field = std::string("x");
        EXPECT_FALSE(hostFollowUpEmpty(f));
    }
    // Writes is judged by having entries, not by their text: one empty string is enough.
    HostFollowUp onlyWrites;
    onlyWrites.Writes = {""};
    EXPECT_FALSE(hostFollowUpEmpty(onlyWrites));
}

}  // namespace
}  // namespace tarnwell
