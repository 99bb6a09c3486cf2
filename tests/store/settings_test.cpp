/*
 * Tests runtime settings stored in settings.json under the root: the key table with ranges and
 * defaults, the byte-exact template with help texts, per-key loading with fallback, and when the
 * file is rewritten. The ensure call reads and normalizes the file, rewriting it only when a key
 * is missing or invalid, while the quiet load never writes. The review frequency and budget rules
 * read State and settings and explain a skip in a fixed sentence.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/state.h"
#include "os/fs.h"
#include "store/settings.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;

// A modification time far in the past, so any rewrite shows.
constexpr std::int64_t kOldMtime = 1000000000LL * 1000000000LL;

// Expected template for the defaults, byte for byte. Indentation mixes two spaces and tabs between
// keys, so any change to how the writer formats a key shows here.
const char* const kDefaultTemplate =
    "{\n"
    "  \"debug\": false,\n"
    "  \"debug-help\": \"Enable debug logging to .github/.veskari/. Valid: true or false. Default: false.\",\n"
    "\t\"debug_retention_hours\": 6,\n"
    "\t\"debug_retention_hours-help\": \"When debug=true, delete debug artifacts older than this many hours from "
    ".github/.veskari/ on every hook event. Applies to past sessions only - the current session is never purged. "
    "Valid: 1-168. Default: 6.\",\n"
    "  \"purge_tail\": 5,\n"
    "  \"purge_tail-help\": \"Turns of session evidence retained after each review. Valid: 1-10. Default: 5.\",\n"
    "  \"review_frequency\": 2,\n"
    "  \"review_frequency-help\": \"Run a hidden review every N eligible turns. Valid: 1-10. Default: 2. To disable "
    "reviews entirely, disable the Veskari plugin.\",\n"
    "  \"max_reviews_per_session\": 5,\n"
    "  \"max_reviews_per_session-help\": \"Maximum hidden reviews allowed in a single session. Valid: 1-50. "
    "Default: 5.\",\n"
    "  \"session_log_retention_minutes\": 15,\n"
    "\t\"session_log_retention_minutes-help\": \"Delete non-debug session artifacts older than this many minutes "
    "from .github/.veskari/ on every hook event. Applies to past sessions only - the current session is never "
    "purged. Valid: 1-60. Default: 15.\"\n"
    "}\n";

// Each help text states the range and default the program applies.
TEST(Settings, HelpTextsStateTheTablesRangesAndDefaults) {
    // Rows after the debug row are the numeric settings. Each help text must contain the range and
    // default built from its own table row, so changing one without the other fails.
    for (std::size_t i = kDebugSetting + 1; i < kSettingCount; ++i) {
        const SettingRow& row = kSettingRows[i];
        const std::string stated = "Valid: " + std::to_string(row.minimum) + "-" + std::to_string(row.maximum) +
                                   ". Default: " + std::to_string(row.fallback) + ".";
        EXPECT_NE(row.help.find(stated), std::string_view::npos) << row.key;
    }
    EXPECT_NE(kSettingRows[kDebugSetting].help.find("Valid: true or false. Default: false."), std::string_view::npos);
}

TEST(Settings, TemplateIsByteExact) {
    EXPECT_EQ(marshalSettingsWithHelp(defaultSessionRuntimeSettings()), kDefaultTemplate);

    // Field order is Debug, DebugRetentionHours, PurgeTail, ReviewFrequency, MaxReviewsPerSession,
    // SessionLogRetentionMinutes, and these values sit at range ends. The help texts still state
    // the defaults, not the written values.
    SessionRuntimeSettings s{true, 168, 1, 10, 50, 60};
    std::string text = marshalSettingsWithHelp(s);
    EXPECT_NE(text.find("\n  \"debug\": true,\n"), std::string::npos);
    EXPECT_NE(text.find("\n\t\"debug_retention_hours\": 168,\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"session_log_retention_minutes\": 60,\n"), std::string::npos);
    // The help texts always state the defaults.
    EXPECT_NE(text.find("Valid: 1-168. Default: 6."), std::string::npos);
}

TEST(Settings, PathTrimsTheRoot) {
    // The root is trimmed of surrounding white space and its trailing slash before the file name
    // is joined.
    EXPECT_EQ(sessionSettingsPath("  /w/.github/.veskari/ \n"), "/w/.github/.veskari/settings.json");
}

// A settings object with every key valid, plus any extra members.
std::string settingsObject(std::string_view extra = "") {
    std::string s = "{\"debug\": true, \"debug_retention_hours\": 12, \"purge_tail\": 3, \"review_frequency\": 4, "
                    "\"max_reviews_per_session\": 7, \"session_log_retention_minutes\": 30";
    s += extra;
    s += "}";
    return s;
}

// The same object with one member's value text swapped.
std::string withMember(std::string_view key, std::string_view value) {
    // Finds "key": and replaces the text up to the next ',' or '}' with value. For example,
    // withMember("review_frequency", "0") turns "review_frequency": 4, into "review_frequency":
    // 0,.
    std::string s = settingsObject();
    std::string needle(1, '"');
    needle.append(key);
    needle.append("\": ");
    std::size_t valueAt = s.find(needle) + needle.size();
    std::size_t end = s.find_first_of(",}", valueAt);
    s.replace(valueAt, end - valueAt, value);
    return s;
}

TEST(Settings, NormalizationAndRewrite) {
    const SessionRuntimeSettings fileValues{true, 12, 3, 4, 7, 30};
    // Copies fileValues and applies one change, to state the expected result when one key falls
    // back.
    auto fileValuesWith = [&](auto change) {
        SessionRuntimeSettings s = fileValues;
        change(s);
        return s;
    };
    const SessionRuntimeSettings defaults = defaultSessionRuntimeSettings();
    struct Case {
        const char* name;
        std::optional<std::string> content;  // nullopt: no file
        SessionRuntimeSettings expected;
        bool rewritten;
    } cases[] = {
        {"missing file", std::nullopt, defaults, true},
        {"empty", "", defaults, true},
        {"blank", " \n\t \xC2\xA0\n", defaults, true},
        {"null", "null", defaults, true},
        {"array", "[1, 2]", defaults, true},
        {"string", "\"debug\"", defaults, true},
        {"number", "5", defaults, true},
        {"not json", "debug = true", defaults, true},
        {"text after the object", settingsObject() + " {}", defaults, true},
        {"empty object", "{}", defaults, true},
        {"all valid without help keys", settingsObject(), fileValues, false},
        {"unknown key kept", settingsObject(", \"my_note\": [1, {\"x\": null}]"), fileValues, false},
        {"help key mistyped", settingsObject(", \"debug-help\": 42"), fileValues, false},
        {"float forms are whole numbers", withMember("review_frequency", "3.0"),
         fileValuesWith([](auto& s) { s.ReviewFrequency = 3; }), false},
        {"exponent form", withMember("max_reviews_per_session", "5e0"),
         fileValuesWith([](auto& s) { s.MaxReviewsPerSession = 5; }), false},
        {"later duplicate valid", settingsObject(", \"review_frequency\": 0, \"review_frequency\": 9"),
         fileValuesWith([](auto& s) { s.ReviewFrequency = 9; }), false},
        {"range ends", "{\"debug\": false, \"debug_retention_hours\": 168, \"purge_tail\": 10, \"review_frequency\": 1, "
                       "\"max_reviews_per_session\": 50, \"session_log_retention_minutes\": 1}",
         SessionRuntimeSettings{false, 168, 10, 1, 50, 1}, false},
        {"frequency zero", withMember("review_frequency", "0"),
         fileValuesWith([](auto& s) { s.ReviewFrequency = 2; }), true},
        {"frequency eleven", withMember("review_frequency", "11"),
         fileValuesWith([](auto& s) { s.ReviewFrequency = 2; }), true},
        {"frequency fraction", withMember("review_frequency", "2.5"),
         fileValuesWith([](auto& s) { s.ReviewFrequency = 2; }), true},
        {"frequency as text", withMember("review_frequency", "\"3\""),
         fileValuesWith([](auto& s) { s.ReviewFrequency = 2; }), true},
        {"frequency null", withMember("review_frequency", "null"),
         fileValuesWith([](auto& s) { s.ReviewFrequency = 2; }), true},
        {"hours above range", withMember("debug_retention_hours", "169"),
         fileValuesWith([](auto& s) { s.DebugRetentionHours = 6; }), true},
        {"minutes zero", withMember("session_log_retention_minutes", "0"),
         fileValuesWith([](auto& s) { s.SessionLogRetentionMinutes = 15; }), true},
        {"budget negative", withMember("max_reviews_per_session", "-1"),
         fileValuesWith([](auto& s) { s.MaxReviewsPerSession = 5; }), true},
        {"tail beyond 64 bits", withMember("purge_tail", "1e300"),
         fileValuesWith([](auto& s) { s.PurgeTail = 5; }), true},
        {"debug as text", withMember("debug", "\"true\""), fileValuesWith([](auto& s) { s.Debug = false; }), true},
        {"debug as number", withMember("debug", "1"), fileValuesWith([](auto& s) { s.Debug = false; }), true},
        {"key case matters",
         "{\"Debug\": true, \"debug_retention_hours\": 12, \"purge_tail\": 3, \"review_frequency\": 4, "
         "\"max_reviews_per_session\": 7, \"session_log_retention_minutes\": 30}",
         fileValuesWith([](auto& s) { s.Debug = false; }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = dir.file("ws/.github/.veskari");
        const std::string path = root + "/settings.json";
        if (c.content) {
            support::writeText(path, *c.content);
            ASSERT_TRUE(fs::setModifiedTime(path, kOldMtime));
        }
        auto got = ensureSessionRuntimeSettings(root);
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(*got, c.expected);
        auto info = fs::statPath(path);
        ASSERT_TRUE(info);
        // A rewrite produces the template for the expected values with mode 0644. A kept file must
        // have the same bytes and its pinned time.
        if (c.rewritten) {
            EXPECT_EQ(support::readText(path), marshalSettingsWithHelp(c.expected));
            EXPECT_EQ(info->mode, 0644u);
        } else {
            EXPECT_EQ(support::readText(path), *c.content);
            EXPECT_EQ(info->modifiedNanos, kOldMtime);
        }
        // A rewritten file reads back without another rewrite.
        auto again = loadSessionRuntimeSettingsFromPath(path);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->NeedsWrite);
        EXPECT_EQ(again->Settings, c.expected);
        EXPECT_EQ(support::listTree(root), "settings.json\n");  // no temporary file left
    }
}

// A folder at the settings path fails both the ensure and the path load with a read error. The
// quiet load returns defaults for that root instead of failing.
TEST(Settings, UnreadableFileFailsTheEnsureAndDefaultsTheQuietLoad) {
    TempDir dir;
    const std::string root = dir.file(".github/.veskari");
    ASSERT_TRUE(fs::makeDirectories(root + "/settings.json"));  // a folder where the file belongs

    auto got = ensureSessionRuntimeSettings(root);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message,
              "read session runtime settings: read " + root + "/settings.json: Is a directory");

    auto loaded = loadSessionRuntimeSettingsFromPath(root + "/settings.json");
    ASSERT_FALSE(loaded);

    support::writeText(root + "/other/settings.json", "{\"debug\": true}");
    EXPECT_EQ(loadSessionRuntimeSettingsOrDefault(root), defaultSessionRuntimeSettings());
    // The quiet load keeps what is valid and never writes.
    EXPECT_TRUE(loadSessionRuntimeSettingsOrDefault(root + "/other").Debug);
    EXPECT_EQ(support::readText(root + "/other/settings.json"), "{\"debug\": true}");
}

// A regular file where a parent folder belongs makes directory creation fail. A directory at the
// file path makes the write itself fail, leaving that directory and its contents in place with no
// temporary file beside it.
TEST(Settings, WriteFailures) {
    TempDir dir;
    support::writeText(dir.file("file"), "x");
    auto s = writeSessionRuntimeSettings(dir.file("file/sub/settings.json"), defaultSessionRuntimeSettings());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message.rfind("create session runtime settings directory: ", 0), 0u) << s.error().message;

    ASSERT_TRUE(fs::makeDirectories(dir.file("root/settings.json/inner")));
    s = writeSessionRuntimeSettings(dir.file("root/settings.json"), defaultSessionRuntimeSettings());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message.rfind("write session runtime settings: ", 0), 0u) << s.error().message;
    EXPECT_TRUE(support::exists(dir.file("root/settings.json/inner")));
    EXPECT_EQ(support::listTree(dir.file("root")), "settings.json\nsettings.json/inner\n");
}

// The cases fit this rule: a review is allowed when the prompt index divided by the frequency
// leaves no remainder, and for indexes of 0 or below. An out-of-range frequency (0 or 11) counts
// as 2. For example, frequency 3 with index 4 leaves 1 and is skipped, and the reason names turn 4
// and the frequency actually used.
TEST(Settings, ReviewFrequencyRule) {
    struct Case {
        std::int64_t frequency;
        std::int64_t promptIndex;
        bool allowed;
        const char* reason;
    } cases[] = {
        {2, 2, true, ""},
        {2, 4, true, ""},
        {2, 1, false, "review skipped for eligible root turn 1 because review_frequency=2 only issues a hidden review "
                      "on every 2th eligible turn"},
        {2, 0, true, ""},
        {2, -3, true, ""},
        {1, 7, true, ""},
        {3, 3, true, ""},
        {3, 6, true, ""},
        {3, 4, false, "review skipped for eligible root turn 4 because review_frequency=3 only issues a hidden review "
                      "on every 3th eligible turn"},
        // Out of range counts as 2.
        {0, 3, false, "review skipped for eligible root turn 3 because review_frequency=2 only issues a hidden review "
                      "on every 2th eligible turn"},
        {11, 4, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + "/" + std::to_string(c.promptIndex));
        SessionRuntimeSettings settings;
        settings.ReviewFrequency = c.frequency;
        State st;
        st.UserPromptIndex = c.promptIndex;
        EXPECT_EQ(reviewFrequencyAllowsStopReview(st, settings), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(reviewFrequencySkipReason(st, settings), c.reason);
        }
    }
    // A default State with index 0 is allowed, yet its skip reason names turn 1, so the index is
    // clamped when the reason is built.
    SessionRuntimeSettings settings;
    State zero;
    EXPECT_TRUE(reviewFrequencyAllowsStopReview(zero, settings));
    const char* turnOne =
        "review skipped for eligible root turn 1 because review_frequency=2 only issues a hidden review on every 2th "
        "eligible turn";
    EXPECT_EQ(reviewFrequencySkipReason(zero, settings), turnOne);
}

// A review is allowed while the spent count is below the limit. An out-of-range limit (0 or 51)
// counts as 5, so 0 with 4 spent is allowed and 51 with 5 spent is not. The reason states the
// spent count and the limit used, even when spent exceeds it, as in 3 of 1.
TEST(Settings, ReviewBudgetRule) {
    struct Case {
        std::int64_t maxReviews;
        std::int64_t spent;
        bool allowed;
        const char* reason;
    } cases[] = {
        {5, 0, true, ""},
        {5, 4, true, ""},
        {5, 5, false, "review skipped because this session has already used all 5 of its 5 allowed hidden reviews "
                      "(max_reviews_per_session=5)"},
        {6, 5, true, ""},
        {1, 3, false, "review skipped because this session has already used all 3 of its 1 allowed hidden reviews "
                      "(max_reviews_per_session=1)"},
        // Out of range counts as 5.
        {51, 5, false, "review skipped because this session has already used all 5 of its 5 allowed hidden reviews "
                       "(max_reviews_per_session=5)"},
        {0, 4, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxReviews) + "/" + std::to_string(c.spent));
        SessionRuntimeSettings settings;
        settings.MaxReviewsPerSession = c.maxReviews;
        State st;
        st.ReviewsSpentThisSession = c.spent;
        EXPECT_EQ(reviewBudgetAllowsStopReview(st, settings), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(reviewBudgetSkipReason(st, settings), c.reason);
        }
    }
    // Default settings with a default State leave the budget open, yet the reason is still
    // formatted with 0 spent and the default limit of 5.
    EXPECT_TRUE(reviewBudgetAllowsStopReview(State{}, SessionRuntimeSettings{}));
    EXPECT_EQ(reviewBudgetSkipReason(State{}, SessionRuntimeSettings{}),
              "review skipped because this session has already used all 0 of its 5 allowed hidden reviews "
              "(max_reviews_per_session=5)");
}

}  // namespace
}  // namespace tarnwell
