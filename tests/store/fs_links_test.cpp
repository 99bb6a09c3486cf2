#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "store/fs.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

TEST(FsLinks, FollowsAChainOfLinksToItsEnd) {
    testing::TempDir dir;
    testing::writeText(dir.file("a/real.md"), "x");
    ASSERT_TRUE(fs::makeDirectories(dir.file("b")));
    // b/one -> ../a/two (relative to b), a/two -> real.md (relative to a)
    ASSERT_EQ(::symlink("real.md", dir.file("a/two").c_str()), 0);
    ASSERT_EQ(::symlink("../a/two", dir.file("b/one").c_str()), 0);

    auto end = fs::followSymlinks(dir.file("b/one"));
    ASSERT_TRUE(end) << end.error().message;
    EXPECT_EQ(*end, dir.file("b/../a/real.md"));
    EXPECT_EQ(*fs::followSymlinks(dir.file("a/real.md")), dir.file("a/real.md"));
    EXPECT_EQ(*fs::followSymlinks(dir.file("missing")), dir.file("missing"));

    ASSERT_EQ(::symlink(dir.file("nowhere/file").c_str(), dir.file("dangling").c_str()), 0);
    EXPECT_EQ(*fs::followSymlinks(dir.file("dangling")), dir.file("nowhere/file"));

    ASSERT_EQ(::symlink("loop2", dir.file("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", dir.file("loop2").c_str()), 0);
    auto loop = fs::followSymlinks(dir.file("loop1"));
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().sysErrno, ELOOP);
    EXPECT_FALSE(fs::replaceFileFollowingLinks(dir.file("loop1"), "x"));
}

}  // namespace
}  // namespace tarnwell
