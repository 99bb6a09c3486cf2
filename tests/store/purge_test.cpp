/*
 * Tests purging stale session artifacts from the root folder. PurgeFixture builds a root shaped
 * like a workspace root inside a temp dir and creates files and symlinks with chosen ages. Each
 * test runs the purge for a current session id and settings, then compares the root's entry names.
 * Entries are judged by their own modification time. Names starting with the current sanitized id
 * are kept, debug logs follow an hour-based retention only while debug is on, and unknown names,
 * folders and symlink targets are left alone.
 */
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "os/fs.h"
#include "store/purge.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::minutesAgo;
using support::TempDir;

// Owns a temp dir and a root under it ending in the .github subfolder path, since the purge
// refuses any other root.
struct PurgeFixture {
    TempDir dir;
    std::string root = dir.file("ws/.github/.veskari");

    PurgeFixture() { EXPECT_TRUE(fs::makeDirectories(root)); }
    std::string at(std::string_view name) const { return root + "/" + std::string(name); }
    // Writes a one-byte file and sets its modification time ageMinutes in the past.
    void file(std::string_view name, double ageMinutes) {
        support::writeText(at(name), "x");
        EXPECT_TRUE(fs::setModifiedTime(at(name), minutesAgo(ageMinutes)));
    }
    // The link's age is set independently of the target's, so these tests can show the purge
    // judges the link by itself.
    void link(std::string_view name, const std::string& target, double ageMinutes) {
        ASSERT_EQ(::symlink(target.c_str(), at(name).c_str()), 0);
        EXPECT_TRUE(fs::setModifiedTime(at(name), minutesAgo(ageMinutes)));  // the link's own time
    }
    // Names in the root, not following links.
    std::string tree() const {
        std::string out;
        auto entries = fs::listDirectory(root);
        EXPECT_TRUE(entries);
        if (entries) {
            for (const auto& e : *entries) out += e.name + "\n";
        }
        return out;
    }
};

// Default settings delete other sessions' logs, audit logs, state files and review requests once
// past the minute retention: 16 minutes goes and 14 stays. Names starting with the current id are
// kept, so abcd-log.md survives too. Stale temporary files (known name plus .tmp- plus digits) go
// even for the current session. A bare .tmp-, a .bak suffix, unknown names and folders stay, and
// folders are not entered.
TEST(Purge, DeletesOnlyOtherSessionsStaleArtifacts) {
    PurgeFixture f;
    const double day = 24 * 60;
    f.file("abc-log.md", day);             // current session
    f.file("abc-debug.md", day);
    f.file("abcd-log.md", day);            // a longer id with the current prefix
    f.file("other-log.md", 16);            // stale
    f.file("other-audit.md", 16);
    f.file("other-state.json", 16);
    f.file("other-review-request.json", 16);
    f.file("fresh-log.md", 14);            // within the retention
    f.file("fresh-state.json", 1);
    f.file("old-debug.md", 7 * 60);        // kept while debug is off
    f.file("settings.json", day);
    f.file(".gitignore", day);
    f.file("notes.txt", day);
    // Temporary files of replaces whose process was killed: old ones go,
    // the current session's too; a fresh one may belong to a replace under way.
    f.file("other-state.json.tmp-123456", day);
    f.file("abc-log.md.tmp-77", 16);
    f.file("settings.json.tmp-5", 16);
    f.file("abc-state.json.tmp-42", 1);
    f.file("notes.txt.tmp-9", day);  // not a file of the program's
    f.file("abc-log.md.tmp-", day);
    f.file("stale-log.md.bak", day);
    ASSERT_TRUE(fs::makeDirectories(f.at("folder-log.md")));
    f.file("folder-log.md/inner-log.md", day);
    ASSERT_TRUE(fs::setModifiedTime(f.at("folder-log.md"), minutesAgo(day)));

    ASSERT_TRUE(purgeStaleSessionArtifacts(f.root, "abc", SessionRuntimeSettings{}));
    EXPECT_EQ(f.tree(),
              ".gitignore\n"
              "abc-debug.md\n"
              "abc-log.md\n"
              "abc-log.md.tmp-\n"
              "abc-state.json.tmp-42\n"
              "abcd-log.md\n"
              "folder-log.md\n"
              "fresh-log.md\n"
              "fresh-state.json\n"
              "notes.txt\n"
              "notes.txt.tmp-9\n"
              "old-debug.md\n"
              "settings.json\n"
              "stale-log.md.bak\n");
    EXPECT_TRUE(support::exists(f.at("folder-log.md/inner-log.md")));
}

// With debug on, debug logs older than the default 6-hour retention are deleted: 7 hours goes and
// 5 hours stays.
TEST(Purge, DebugLogsOnlyWithDebugOnAndByTheHour) {
    PurgeFixture f;
    f.file("a-debug.md", 7 * 60);
    f.file("b-debug.md", 5 * 60);
    f.file("c-debug.md", 16);  // the minute rule never applies to debug logs
    SessionRuntimeSettings settings;
    settings.Debug = true;
    ASSERT_TRUE(purgeStaleSessionArtifacts(f.root, "me", settings));
    EXPECT_EQ(f.tree(), "b-debug.md\nc-debug.md\n");
}

// In-range values (1-60 minutes, 1-168 hours) are used, and out-of-range ones fall back to the
// defaults. For example, 0/0 and 61/169 give the same result. With 30/2, m20 stays but h3 at 181
// minutes goes. h200 always goes, since 200 hours exceeds even the 168 maximum.
TEST(Purge, RetentionFromSettingsWithFallback) {
    struct Case {
        std::int64_t minutes;
        std::int64_t hours;
        const char* kept;
    } cases[] = {
        {30, 2, "m14-log.md\nm20-log.md\n"},
        {0, 0, "h3-debug.md\nh5-debug.md\nm14-log.md\n"},  // out of range: 15 minutes, 6 hours
        {61, 169, "h3-debug.md\nh5-debug.md\nm14-log.md\n"},
        {60, 168, "h3-debug.md\nh5-debug.md\nh7-debug.md\nm14-log.md\nm20-log.md\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minutes) + "/" + std::to_string(c.hours));
        PurgeFixture f;
        f.file("m14-log.md", 14);
        f.file("m20-log.md", 20);
        f.file("m70-log.md", 70);
        f.file("h3-debug.md", 3 * 60 + 1);
        f.file("h5-debug.md", 5 * 60);
        f.file("h7-debug.md", 7 * 60);
        f.file("h200-debug.md", 200 * 60);
        SessionRuntimeSettings settings;
        settings.Debug = true;
        settings.SessionLogRetentionMinutes = c.minutes;
        settings.DebugRetentionHours = c.hours;
        ASSERT_TRUE(purgeStaleSessionArtifacts(f.root, "me", settings));
        EXPECT_EQ(f.tree(), c.kept);
    }
}

// Symlinks are judged by the link's own name, type and age. Any stale link with an artifact name
// is unlinked whatever it points to, including a dangling one. Targets are read back afterwards to
// prove they survived.
TEST(Purge, LinksAreJudgedByThemselvesAndOnlyTheLinkIsRemoved) {
    PurgeFixture f;
    // Targets outside the root, old enough to be purged if they were followed.
    const std::string outside = f.dir.file("elsewhere");
    support::writeText(outside + "/precious.md", "keep me");
    support::writeText(outside + "/folder/zz-log.md", "keep me too");
    ASSERT_TRUE(fs::setModifiedTime(outside + "/precious.md", minutesAgo(1000)));
    ASSERT_TRUE(fs::setModifiedTime(outside + "/folder/zz-log.md", minutesAgo(1000)));

    f.link("stale-log.md", outside + "/precious.md", 60);   // stale link: removed, target kept
    f.link("fresh-log.md", outside + "/precious.md", 1);    // fresh link to an old file: kept
    f.link("dir-audit.md", outside + "/folder", 60);        // a link to a folder is no folder
    f.link("linked-folder", outside + "/folder", 60);       // other names stay, never entered
    f.link("dangling-state.json", outside + "/gone", 60);

    ASSERT_TRUE(purgeStaleSessionArtifacts(f.root, "me", SessionRuntimeSettings{}));
    EXPECT_EQ(f.tree(), "fresh-log.md\nlinked-folder\n");
    EXPECT_EQ(support::readText(outside + "/precious.md"), "keep me");
    EXPECT_EQ(support::readText(outside + "/folder/zz-log.md"), "keep me too");
}

// The session id is sanitized before prefix matching. " team/a " keeps team-a-log.md, a blank id
// keeps the unknown-session file, and the id team keeps both team files because the match is a
// plain prefix.
TEST(Purge, CurrentSessionPrefixIsTheSanitizedId) {
    struct Case {
        const char* sessionID;
        const char* kept;
    } cases[] = {
        {" team/a ", "team-a-log.md\n"},
        {"team:b", "team-b-log.md\n"},
        {" \t", "unknown-session-state.json\n"},
        {"team", "team-a-log.md\nteam-b-log.md\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sessionID);
        PurgeFixture f;
        f.file("team-a-log.md", 60);
        f.file("team-b-log.md", 60);
        f.file("unknown-session-state.json", 60);
        ASSERT_TRUE(purgeStaleSessionArtifacts(f.root, c.sessionID, SessionRuntimeSettings{}));
        EXPECT_EQ(f.tree(), c.kept);
    }
}

// A root not ending in the .github subfolder path fails before anything is read, so old files
// stay. The error quotes the path with escapes for quotes, control characters, invalid bytes and
// non-ASCII characters, as the second call shows.
TEST(Purge, RefusesAForeignRootAndReportsListingFailures) {
    TempDir dir;
    support::writeText(dir.file("x/old-log.md"), "x");
    ASSERT_TRUE(fs::setModifiedTime(dir.file("x/old-log.md"), minutesAgo(1000)));
    Status s = purgeStaleSessionArtifacts(dir.file("x"), "me", SessionRuntimeSettings{});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, "purge: refusing to scan \"" + dir.file("x") +
                                     "\" \xE2\x80\x94 path does not end with \".github/.veskari\"");
    EXPECT_TRUE(support::exists(dir.file("x/old-log.md")));

    s = purgeStaleSessionArtifacts("/w/\"q\"\n\xFF\xC2\xA0/.veskari", "me", SessionRuntimeSettings{});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, "purge: refusing to scan \"/w/\\\"q\\\"\\n\\xff\\u00a0/.veskari\" \xE2\x80\x94 path "
                                 "does not end with \".github/.veskari\"");

    // A missing root is nothing to purge.
    EXPECT_TRUE(purgeStaleSessionArtifacts(dir.file("none/.github/.veskari"), "me", SessionRuntimeSettings{}));

    // A regular file at the root path is not treated as missing. Listing it fails with a
    // read-directory error carrying the OS text.
    const std::string fileRoot = dir.file("ws/.github/.veskari");
    support::writeText(fileRoot, "not a folder");
    s = purgeStaleSessionArtifacts(fileRoot, "me", SessionRuntimeSettings{});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, "purge: read directory " + fileRoot + ": open " + fileRoot + ": Not a directory");
}

}  // namespace
}  // namespace tarnwell
