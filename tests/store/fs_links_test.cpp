/*
 * Tests fs::resolvePath on symlink chains. A relative link target is read from the link's own
 * folder, links in the middle of a path and the . and .. segments resolve too, a missing or
 * dangling end still gives a path, and a cycle fails with ELOOP.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "store/fs.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

TEST(FsLinks, ResolvesAChainOfLinksToItsEnd) {
    testing::TempDir dir;
    // Expected paths are built on the resolved temp folder, since that folder may itself lie under
    // a link.
    auto realDir = fs::resolvePath(dir.path);
    ASSERT_TRUE(realDir) << realDir.error().message;
    auto real = [&](std::string_view rel) { return *realDir + "/" + std::string(rel); };
    testing::writeText(dir.file("a/real.md"), "x");
    ASSERT_TRUE(fs::makeDirectories(dir.file("b")));
    // b/one -> ../a/two (relative to b), a/two -> real.md (relative to a)
    ASSERT_EQ(::symlink("real.md", dir.file("a/two").c_str()), 0);
    ASSERT_EQ(::symlink("../a/two", dir.file("b/one").c_str()), 0);

    auto end = fs::resolvePath(dir.file("b/one"));
    ASSERT_TRUE(end) << end.error().message;
    EXPECT_EQ(*end, real("a/real.md"));
    EXPECT_EQ(*fs::resolvePath(dir.file("a/real.md")), real("a/real.md"));
    // A missing path still resolves, to its name under the resolved parent.
    EXPECT_EQ(*fs::resolvePath(dir.file("missing")), real("missing"));
    // A link in the middle of the path is resolved as well.
    ASSERT_EQ(::symlink("a", dir.file("via").c_str()), 0);
    EXPECT_EQ(*fs::resolvePath(dir.file("via/two")), real("a/real.md"));
    EXPECT_EQ(*fs::resolvePath(dir.file("via/../b/./one")), real("a/real.md"));

    ASSERT_EQ(::symlink(dir.file("nowhere/file").c_str(), dir.file("dangling").c_str()), 0);
    // A dangling absolute link resolves to its target even though nothing is there.
    EXPECT_EQ(*fs::resolvePath(dir.file("dangling")), real("nowhere/file"));

    ASSERT_EQ(::symlink("loop2", dir.file("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", dir.file("loop2").c_str()), 0);
    auto loop = fs::resolvePath(dir.file("loop1"));
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().sysErrno, ELOOP);
    // The write that follows links fails on the same cycle.
    EXPECT_FALSE(fs::replaceFileFollowingLinks(dir.file("loop1"), "x"));
}

}  // namespace
}  // namespace tarnwell
