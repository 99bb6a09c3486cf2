/*
 * Tests the workspace bootstrap, which creates the .github folder, the .github/.veskari root, the
 * settings file, an empty per-session state file, the ignore file and the instructions file with
 * its lessons block, in that order. The settings it reads come back with the outcome and drive the
 * purge of old logs in the root. A failing step ends the run at once, and the result still carries
 * the settings known at that point. A run over a complete workspace writes nothing.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "store/bootstrap.h"
#include "os/fs.h"
#include "store/ignore_file.h"
#include "store/lessons_block.h"
#include "store/paths.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::minutesAgo;
using support::TempDir;

// The ignore file a fresh run writes: every required line, each ended by a line feed, and nothing
// else.
std::string ignoreText() {
    std::string out;
    for (const std::string& line : veskariGitignoreRequiredLines()) out += line + "\n";
    return out;
}

TEST(Bootstrap, FreshWorkspace) {
    TempDir dir;
    const std::string ws = dir.file("repo");
    const std::string root = canonicalVeskariRootPath(ws);
    // The session id "s/1" becomes the file name s-1-state.json in the tree below, so the slash
    // opens no subfolder.
    BootstrapResult got = ensureVeskariBootstrap(ws, root, "s/1");
    ASSERT_TRUE(got.Outcome) << got.Outcome.error().message;
    // With no settings file the defaults are used and written out together with their help text.
    EXPECT_EQ(got.Settings, defaultSessionRuntimeSettings());
    EXPECT_EQ(support::listTree(ws),
              ".github\n"
              ".github/.veskari\n"
              ".github/.veskari/.gitignore\n"
              ".github/.veskari/s-1-state.json\n"
              ".github/.veskari/settings.json\n"
              ".github/copilot-instructions.md\n");
    EXPECT_EQ(support::readText(root + "/s-1-state.json"), "");
    EXPECT_EQ(support::readText(root + "/settings.json"), marshalSettingsWithHelp(defaultSessionRuntimeSettings()));
    EXPECT_EQ(support::readText(root + "/.gitignore"), ignoreText());
    EXPECT_EQ(support::readText(ws + "/.github/copilot-instructions.md"), managedLessonsBlockWithDefaults());

    // A second run changes nothing.
    const std::int64_t old = minutesAgo(1);
    // Modified times are pushed one minute back before the rerun, so finding them unchanged
    // afterwards shows that none of the four files was rewritten.
    for (const char* f : {"/.github/.veskari/settings.json", "/.github/.veskari/.gitignore",
                          "/.github/copilot-instructions.md", "/.github/.veskari/s-1-state.json"}) {
        ASSERT_TRUE(fs::setModifiedTime(ws + f, old));
    }
    ASSERT_TRUE(ensureVeskariBootstrap(ws, root, "s/1").Outcome);
    for (const char* f : {"/.github/.veskari/settings.json", "/.github/.veskari/.gitignore",
                          "/.github/copilot-instructions.md", "/.github/.veskari/s-1-state.json"}) {
        EXPECT_EQ(fs::statPath(ws + f)->modifiedNanos, old) << f;
    }
}

// Values that are valid in the settings file are kept, an invalid one is replaced, and the
// rewritten file and the purge both use the corrected settings.
TEST(Bootstrap, SettingsOfTheFileAreUsedByThePurge) {
    TempDir dir;
    const std::string ws = dir.file("repo");
    const std::string root = canonicalVeskariRootPath(ws);
    // Retention 0 is invalid: the file is rewritten and the purge uses 15 minutes.
    support::writeText(root + "/settings.json",
                       "{\"debug\": true, \"debug_retention_hours\": 6, \"purge_tail\": 5, \"review_frequency\": 3, "
                       "\"max_reviews_per_session\": 5, \"session_log_retention_minutes\": 0}");
    support::writeText(root + "/old-log.md", "");
    support::writeText(root + "/recent-log.md", "");
    support::writeText(root + "/old-debug.md", "");
    // The purge goes by modified time: the log at 16 minutes is past the 15-minute retention and
    // goes, the one at 14 minutes stays, and the debug file at 7 hours is past the file's 6-hour
    // debug retention.
    ASSERT_TRUE(fs::setModifiedTime(root + "/old-log.md", minutesAgo(16)));
    ASSERT_TRUE(fs::setModifiedTime(root + "/recent-log.md", minutesAgo(14)));
    ASSERT_TRUE(fs::setModifiedTime(root + "/old-debug.md", minutesAgo(7 * 60)));

    BootstrapResult got = ensureVeskariBootstrap(ws, root, "me");
    ASSERT_TRUE(got.Outcome) << got.Outcome.error().message;
    // The fields follow the order of the JSON keys above, with only the log retention changed from
    // 0 to 15.
    SessionRuntimeSettings expected{true, 6, 5, 3, 5, 15};
    EXPECT_EQ(got.Settings, expected);
    EXPECT_EQ(support::readText(root + "/settings.json"), marshalSettingsWithHelp(expected));
    EXPECT_FALSE(support::exists(root + "/old-log.md"));
    EXPECT_TRUE(support::exists(root + "/recent-log.md"));
    EXPECT_FALSE(support::exists(root + "/old-debug.md"));  // debug on in the file
}

// Each step stops the bootstrap: later steps leave no trace, earlier ones stay.
TEST(Bootstrap, StopsAtTheFirstFailingStep) {
    // The cases follow the bootstrap's steps. Each blocker sits where that step must create
    // something, and mustNotExist is what a later step would have made.
    struct Case {
        const char* name;
        const char* blocker;   // relative to the workspace: a regular file or folder in the way
        bool blockerIsFolder;
        const char* errorPrefix;  // the error text begins with this, after the workspace path
        // Only failures after the settings step can report the file's values; earlier ones return
        // the defaults.
        bool settingsFromFile;
        const char* mustNotExist;
    } cases[] = {
        {"host folder", ".github", false, "create host .github directory: ", false, ".github/.veskari"},
        {"root folder", ".github/.veskari", false, "create host .github/.veskari directory: ", false,
         ".github/copilot-instructions.md"},
        {"settings", ".github/.veskari/settings.json", true, "read session runtime settings: ", false,
         ".github/.veskari/me-state.json"},
        {"state file", ".github/.veskari/me-state.json", true, "ensure writable file ", true,
         ".github/.veskari/.gitignore"},
        {"ignore file", ".github/.veskari/.gitignore", true, "read ", true, ".github/copilot-instructions.md"},
        {"instructions file", ".github/copilot-instructions.md", true, "read ", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string ws = dir.file("repo");
        const std::string root = canonicalVeskariRootPath(ws);
        if (c.settingsFromFile) {
            support::writeText(root + "/settings.json",
                               "{\"debug\": true, \"debug_retention_hours\": 6, \"purge_tail\": 5, "
                               "\"review_frequency\": 4, \"max_reviews_per_session\": 5, "
                               "\"session_log_retention_minutes\": 15}");
        }
        if (c.blockerIsFolder) {
            // The child x makes the blocker a folder that is not empty.
            ASSERT_TRUE(fs::makeDirectories(ws + "/" + c.blocker + "/x"));
        } else {
            // A regular file stands where a folder must be created.
            support::writeText(ws + "/" + c.blocker, "in the way");
        }
        BootstrapResult got = ensureVeskariBootstrap(ws, root, "me");
        ASSERT_FALSE(got.Outcome);
        EXPECT_EQ(got.Outcome.error().message.rfind(c.errorPrefix, 0), 0u) << got.Outcome.error().message;
        // Review frequency 4 and debug on come only from the written file; 2 and debug off are
        // what the result holds when the failure comes before or at the settings read.
        EXPECT_EQ(got.Settings.ReviewFrequency, c.settingsFromFile ? 4 : 2);
        EXPECT_EQ(got.Settings.Debug, c.settingsFromFile);
        // The instructions file is the last step, so its case has nothing left to check.
        if (*c.mustNotExist != '\0') {
            EXPECT_FALSE(support::exists(ws + "/" + c.mustNotExist));
        }
    }
}

// Two marker blocks in the instructions file stop the bootstrap with an exact message that counts
// both kinds of marker, and the file keeps its bytes.
TEST(Bootstrap, BrokenMarkersBlockWithTheRepairError) {
    TempDir dir;
    const std::string ws = dir.file("repo");
    const std::string root = canonicalVeskariRootPath(ws);
    const std::string instructions = ws + "/.github/copilot-instructions.md";
    const std::string twoBlocks = std::string(kLessonsStartMarker) + "\n" + std::string(kLessonsEndMarker) + "\n" +
                                  std::string(kLessonsStartMarker) + "\n" + std::string(kLessonsEndMarker) + "\n";
    support::writeText(instructions, twoBlocks);
    BootstrapResult got = ensureVeskariBootstrap(ws, root, "me");
    ASSERT_FALSE(got.Outcome);
    const std::string error = "cannot safely repair " + instructions +
                              ": expected one Veskari lesson marker block, found 2 start markers and 2 end markers";
    EXPECT_EQ(got.Outcome.error().message, error);
    EXPECT_EQ(support::readText(instructions), twoBlocks);
    // Everything before the last step is in place.
    EXPECT_EQ(support::readText(root + "/.gitignore"), ignoreText());
    EXPECT_TRUE(support::exists(root + "/me-state.json"));
    // bootstrapBlockedReason puts the error into a sentence for the user that names the
    // instructions file and asks for a retry of Stop.
    EXPECT_EQ(bootstrapBlockedReason(got.Outcome.error()),
              "Veskari host bootstrap is blocked: " + error +
                  ". Fix the workspace filesystem or the Veskari marker block in .github/copilot-instructions.md, "
                  "then retry Stop.");
}

}  // namespace
}  // namespace tarnwell
