#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <new>
#include <string>

#include "os/boundary.h"
#include "os/fs.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;

TEST(FileLayer, RefusesPathsWithNulBeforeAnySystemCall) {
    TempDir dir;
    // Without the check this would create <dir>/victim (the C path stops at NUL).
    std::string sneaky = dir.file("victim") + std::string("\0-state.json", 12);
    EXPECT_FALSE(fs::touchFile(sneaky));
    EXPECT_FALSE(fs::appendFile(sneaky, "x"));
    EXPECT_FALSE(fs::writeFileAtomically(sneaky, "x", 0644));
    EXPECT_FALSE(fs::readFile(sneaky));
    EXPECT_FALSE(fs::statPath(sneaky));
    EXPECT_FALSE(fs::makeDirectories(sneaky));
    EXPECT_FALSE(fs::removeFile(sneaky));
    EXPECT_FALSE(support::exists(dir.file("victim")));
}

TEST(FileLayer, AtomicWriteLeavesNoTemporaryFileAndSetsMode) {
    TempDir dir;
    std::string target = dir.file("f.json");
    ASSERT_TRUE(fs::writeFileAtomically(target, "one", 0600));
    ASSERT_TRUE(fs::writeFileAtomically(target, "two", 0644));
    EXPECT_EQ(support::readText(target), "two");
    auto info = fs::statPath(target);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->mode, 0644u);
    EXPECT_EQ(support::listTree(dir.path), "f.json\n");

    auto missing = fs::writeFileAtomically(dir.file("nope/f.json"), "x", 0644);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message.rfind("create temp file: ", 0), 0u) << missing.error().message;
    EXPECT_FALSE(support::exists(dir.file("nope")));

    // The rename fails on a folder in the target's place; the temp file goes.
    ASSERT_TRUE(fs::makeDirectories(dir.file("taken/inner")));
    auto replaced = fs::writeFileAtomically(dir.file("taken"), "x", 0644);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().message.rfind("replace file: ", 0), 0u) << replaced.error().message;
    EXPECT_EQ(support::listTree(dir.path), "f.json\ntaken\ntaken/inner\n");
}

// Bytes handed over in pieces make the same file; a write that fails part
// way (here the file size limit) leaves the old file and no temp file.
TEST(FileLayer, AtomicWriteInPieces) {
    TempDir dir;
    const std::string target = dir.file("f.json");
    auto pieces = [](const fs::ByteSink& sink) {
        for (int i = 0; i < 50; ++i) sink(std::string(1000, static_cast<char>('a' + i % 26)));
    };
    ASSERT_TRUE(fs::writeFileAtomically(target, pieces, 0644));
    const std::string written = support::readText(target);
    ASSERT_EQ(written.size(), 50000u);
    EXPECT_EQ(written.substr(25000, 1001), std::string(1000, 'z') + "a");

    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit limit {}, saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    limit.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    int calls = 0;
    auto failed = fs::writeFileAtomically(
        target, [&](const fs::ByteSink& sink) { pieces([&](std::string_view piece) { ++calls, sink(piece); }); }, 0644);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message.rfind("write temp file: ", 0), 0u) << failed.error().message;
    EXPECT_EQ(calls, 50);  // the producer runs on; its pieces are dropped
    EXPECT_EQ(support::readText(target), written);
    EXPECT_EQ(support::listTree(dir.path), "f.json\n");

    // Memory that runs out while the pieces are made ends the replacement too.
    EXPECT_THROW((void)fs::writeFileAtomically(
                     target,
                     [](const fs::ByteSink& sink) {
                         sink("a first piece");
                         throw std::bad_alloc();
                     },
                     0644),
                 std::bad_alloc);
    EXPECT_EQ(support::readText(target), written);
    EXPECT_EQ(support::listTree(dir.path), "f.json\n");
}

TEST(FileLayer, AppendAddsWholeRecords) {
    TempDir dir;
    std::string log = dir.file("log.md");
    ASSERT_TRUE(fs::appendFile(log, "a\n"));
    ASSERT_TRUE(fs::appendFile(log, std::string(1 << 20, 'b')));
    EXPECT_EQ(support::readText(log).size(), 2u + (1u << 20));
    EXPECT_FALSE(fs::appendFile(dir.file("missing/log.md"), "x"));
}

TEST(FileLayer, ReadsAtAnOffsetWithoutMovingOn) {
    TempDir dir;
    const std::string path = dir.file("lines");
    support::writeText(path, "0123456789");
    auto file = fs::openForReading(path);
    ASSERT_TRUE(file);
    std::string buf(8, '.');
    auto middle = fs::readAt(*file, 3, buf.data(), 4);
    ASSERT_TRUE(middle);
    EXPECT_EQ(buf.substr(0, *middle), "3456");
    auto end = fs::readAt(*file, 8, buf.data(), 5);
    ASSERT_TRUE(end);
    EXPECT_EQ(buf.substr(0, *end), "89") << "fewer bytes only at the end of the file";
    auto first = fs::readSome(*file, buf.data(), 8);
    ASSERT_TRUE(first);
    EXPECT_EQ(buf.substr(0, *first), "01234567");
}

// A listing names entries by name order with their types, and leaves the
// folder's access time alone (a stamped folder would have to be written out
// by the next fsync in it).
TEST(FileLayer, ListsAFolderWithoutStampingItsAccessTime) {
    TempDir dir;
    const std::string folder = dir.file("veskari");
    ASSERT_TRUE(fs::makeDirectories(folder + "/sub"));
    support::writeText(folder + "/b.json", "{}");
    support::writeText(folder + "/a.md", "x");
    ASSERT_EQ(::symlink("a.md", (folder + "/c-link").c_str()), 0);
    // An access time before the folder's change time is what a reader stamps.
    const struct timespec old[2] = {{1577836800, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);

    auto entries = fs::listDirectory(folder);
    ASSERT_TRUE(entries) << entries.error().message;
    std::string names;
    for (const auto& e : *entries) {
        const char* mark = e.type == fs::FileType::Directory ? "/" : e.type == fs::FileType::Symlink ? "@" : "";
        names += e.name + mark + " ";
    }
    EXPECT_EQ(names, "a.md b.json c-link@ sub/ ");

    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1577836800);

    EXPECT_FALSE(fs::listDirectory(folder + "/a.md"));
    EXPECT_FALSE(fs::listDirectory(folder + "/missing"));
}

TEST(FsLinks, ResolvesAChainOfLinksToItsEnd) {
    TempDir dir;
    auto realDir = fs::resolvePath(dir.path);
    ASSERT_TRUE(realDir) << realDir.error().message;
    auto real = [&](std::string_view rel) { return *realDir + "/" + std::string(rel); };
    support::writeText(dir.file("a/real.md"), "x");
    ASSERT_TRUE(fs::makeDirectories(dir.file("b")));
    // b/one -> ../a/two (relative to b), a/two -> real.md (relative to a)
    ASSERT_EQ(::symlink("real.md", dir.file("a/two").c_str()), 0);
    ASSERT_EQ(::symlink("../a/two", dir.file("b/one").c_str()), 0);

    auto end = fs::resolvePath(dir.file("b/one"));
    ASSERT_TRUE(end) << end.error().message;
    EXPECT_EQ(*end, real("a/real.md"));
    EXPECT_EQ(*fs::resolvePath(dir.file("a/real.md")), real("a/real.md"));
    EXPECT_EQ(*fs::resolvePath(dir.file("missing")), real("missing"));
    // A link in the middle of the path is resolved as well.
    ASSERT_EQ(::symlink("a", dir.file("via").c_str()), 0);
    EXPECT_EQ(*fs::resolvePath(dir.file("via/two")), real("a/real.md"));
    EXPECT_EQ(*fs::resolvePath(dir.file("via/../b/./one")), real("a/real.md"));

    ASSERT_EQ(::symlink(dir.file("nowhere/file").c_str(), dir.file("dangling").c_str()), 0);
    EXPECT_EQ(*fs::resolvePath(dir.file("dangling")), real("nowhere/file"));

    ASSERT_EQ(::symlink("loop2", dir.file("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", dir.file("loop2").c_str()), 0);
    auto loop = fs::resolvePath(dir.file("loop1"));
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().sysErrno, ELOOP);
    EXPECT_FALSE(fs::replaceFileFollowingLinks(dir.file("loop1"), "x"));
}

}  // namespace
}  // namespace tarnwell
