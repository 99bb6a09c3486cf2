/*
 * Tests ensureVeskariGitignore, which makes sure root/.gitignore holds every required line. A
 * missing or empty file gets the whole block. Otherwise only the absent lines are appended after a
 * blank line, and a file that already has them all is not touched. The file is rewritten through a
 * temporary file that is never left behind, keeps an existing mode, follows a link to its target,
 * and reports read and write failures with the path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "os/fs.h"
#include "store/ignore_file.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;

// A fixed modified time in nanoseconds, set before the call; finding it unchanged afterwards shows
// that the file was not rewritten.
constexpr std::int64_t kOldMtime = 1000000000LL * 1000000000LL;

// The full text a missing or empty file receives, and the block appended after a blank line when
// every required line is absent.
const std::string kSevenLines =
    "# Veskari session artifacts \xE2\x80\x94 excluded from version control.\n"
    "*-log.md\n"
    "*-debug.md\n"
    "*-audit.md\n"
    "*-state.json\n"
    "*-review-request.json\n"
    "# Keep settings and this file tracked.\n";

// Before the appended block a blank line is needed: text already ending in two line feeds gets
// nothing extra, text ending in one gets one more, and "node_modules" with no final line feed gets
// two, so all three node_modules cases end up alike.
TEST(IgnoreFile, Merge) {
    // Only the required debug line is absent here, so only that one line is appended.
    const std::string allButDebug =
        "# Veskari session artifacts \xE2\x80\x94 excluded from version control.\n"
        "*-log.md\n*-audit.md\n*-state.json\n*-review-request.json\n# Keep settings and this file tracked.\n";
    // Matching trims spaces and tabs around a line and ignores carriage returns, order, other
    // lines and a missing final line feed, but it does compare case.
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nullopt: no file
        std::optional<std::string> after;   // nullopt: left untouched
    } cases[] = {
        {"missing file", std::nullopt, kSevenLines},
        {"empty file", "", kSevenLines},
        {"line without final line feed", "node_modules", "node_modules\n\n" + kSevenLines},
        {"line with final line feed", "node_modules\n", "node_modules\n\n" + kSevenLines},
        {"ends with an empty line", "node_modules\n\n", "node_modules\n\n" + kSevenLines},
        {"ends with two empty lines", "a\n\n\n", "a\n\n\n" + kSevenLines},
        {"only a line feed", "\n", "\n\n" + kSevenLines},
        {"lacks one line", allButDebug, allButDebug + "\n*-debug.md\n"},
        {"all present, any order, with other lines and blanks around",
         "build/\n  *-state.json  \n*-log.md\n# Keep settings and this file tracked.\n\t*-debug.md\n"
         "# Veskari session artifacts \xE2\x80\x94 excluded from version control.\nnode_modules\n"
         "*-review-request.json\n*-audit.md",
         std::nullopt},
        {"all present with carriage returns", "*-log.md\r\n*-debug.md\r\n*-audit.md\r\n*-state.json\r\n"
                                              "*-review-request.json\r\n# Keep settings and this file tracked.\r\n"
                                              "# Veskari session artifacts \xE2\x80\x94 excluded from version control.\r\n",
         std::nullopt},
        {"a line in another case is not the line", "*-LOG.md\n",
         "*-LOG.md\n\n" + kSevenLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = dir.file(".github/.veskari");
        const std::string path = root + "/.gitignore";
        ASSERT_TRUE(fs::makeDirectories(root));
        if (c.before) {
            support::writeText(path, *c.before);
            // The old time is set only when a file exists before the call.
            ASSERT_TRUE(fs::setModifiedTime(path, kOldMtime));
        }
        ASSERT_TRUE(ensureVeskariGitignore(root));
        auto info = fs::statPath(path);
        ASSERT_TRUE(info);
        if (c.after) {
            EXPECT_EQ(support::readText(path), *c.after);
        } else {
            EXPECT_EQ(support::readText(path), *c.before);
            EXPECT_EQ(info->modifiedNanos, kOldMtime);
        }
        // The temporary file used for the rewrite sits in the same folder, and none may be left
        // there.
        EXPECT_EQ(support::listTree(root), ".gitignore\n");  // no temporary file left
    }
}

// A new file gets mode 0644 even under umask 0077, and a rewrite keeps the mode the file already
// had.
TEST(IgnoreFile, RewriteKeepsModeAndFollowsALink) {
    TempDir dir;
    const std::string root = dir.file(".github/.veskari");
    ASSERT_TRUE(fs::makeDirectories(root));

    // A new file gets 0644 whatever the umask.
    mode_t old = ::umask(0077);
    ASSERT_TRUE(ensureVeskariGitignore(root));
    ::umask(old);
    EXPECT_EQ(fs::statPath(root + "/.gitignore")->mode, 0644u);

    // An existing file keeps its own mode.
    support::writeText(root + "/.gitignore", "dist\n");
    ASSERT_EQ(::chmod((root + "/.gitignore").c_str(), 0600), 0);
    ASSERT_TRUE(ensureVeskariGitignore(root));
    EXPECT_EQ(support::readText(root + "/.gitignore"), "dist\n\n" + kSevenLines);
    EXPECT_EQ(fs::statPath(root + "/.gitignore")->mode, 0600u);

    // A link is followed: its target gets the new text, the link stays a
    // link, and the temporary file lives beside the target.
    ASSERT_TRUE(fs::removeFile(root + "/.gitignore"));
    support::writeText(dir.file("shared/ignore-template"), "dist\n");
    ASSERT_EQ(::chmod(dir.file("shared/ignore-template").c_str(), 0640), 0);
    // The relative link target is resolved from the link's own folder, .github/.veskari.
    ASSERT_EQ(::symlink("../../shared/ignore-template", (root + "/.gitignore").c_str()), 0);
    ASSERT_TRUE(ensureVeskariGitignore(root));
    EXPECT_EQ(fs::lstatPath(root + "/.gitignore")->type, fs::FileType::Symlink);
    EXPECT_EQ(support::readText(dir.file("shared/ignore-template")), "dist\n\n" + kSevenLines);
    EXPECT_EQ(fs::statPath(dir.file("shared/ignore-template"))->mode, 0640u);
    // Only the template in the shared folder shows that the temporary file lived beside the target
    // and was renamed over it.
    EXPECT_EQ(support::listTree(dir.file("shared")), "ignore-template\n");

    // A dangling link gets its target created.
    ASSERT_TRUE(fs::removeFile(root + "/.gitignore"));
    // An absolute link to a missing file gets that file created with the full text.
    ASSERT_EQ(::symlink(dir.file("shared/new-ignore").c_str(), (root + "/.gitignore").c_str()), 0);
    ASSERT_TRUE(ensureVeskariGitignore(root));
    EXPECT_EQ(support::readText(dir.file("shared/new-ignore")), kSevenLines);
    EXPECT_EQ(fs::lstatPath(root + "/.gitignore")->type, fs::FileType::Symlink);
}

TEST(IgnoreFile, Failures) {
    TempDir dir;
    const std::string root = dir.file(".github/.veskari");
    ASSERT_TRUE(fs::makeDirectories(root + "/.gitignore"));  // a folder where the file belongs
    auto s = ensureVeskariGitignore(root);
    ASSERT_FALSE(s);
    // The path appears twice because the outer read message wraps the reader's own, which already
    // names the path.
    EXPECT_EQ(s.error().message, "read " + root + "/.gitignore: read " + root + "/.gitignore: Is a directory");

    // A link into a missing folder: nothing can be written there.
    TempDir other;
    const std::string root2 = other.file(".github/.veskari");
    ASSERT_TRUE(fs::makeDirectories(root2));
    ASSERT_EQ(::symlink(other.file("gone/ignore").c_str(), (root2 + "/.gitignore").c_str()), 0);
    s = ensureVeskariGitignore(root2);
    ASSERT_FALSE(s);
    // The write fails because the target's folder is missing, and no folders are created for it.
    EXPECT_EQ(s.error().message.rfind("write " + root2 + "/.gitignore: ", 0), 0u) << s.error().message;
    EXPECT_FALSE(support::exists(other.file("gone")));
}

}  // namespace
}  // namespace tarnwell
