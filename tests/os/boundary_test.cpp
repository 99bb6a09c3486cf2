// The workspace boundary: links leading out of the folder that writes are
// confined to, at the end of a path, in its middle, swapped while the writes
// run, and a workspace that is itself named through a link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os/boundary.h"
#include "os/fs.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::TempDir;

// Under a confinement every write that would land outside its folder, by a
// link at the end of the path or in its middle, also one whose real path is
// longer than the system takes as one path, is refused naming the path, and
// so is an append to a hard link of a file outside; nothing outside changes.
// Links that stay inside keep working, also one that passes through the
// outside on its way back in.
TEST(Boundary, WritesStayInsideTheConfinement) {
    TempDir dir;
    const std::string ws = dir.file("ws");
    const std::string out = dir.file("out");
    support::writeText(out + "/file.md", "outside\n");
    support::writeText(out + "/folder/old.md", "old\n");
    support::writeText(ws + "/shared/file.md", "inside\n");
    ASSERT_TRUE(fs::makeDirectories(ws + "/shared/folder"));
    auto link = [](const std::string& target, const std::string& at) {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
    };
    link(out + "/file.md", ws + "/out-file");
    link(out + "/new.md", ws + "/out-dangling");
    link("../out/folder", ws + "/out-folder");
    link("shared/file.md", ws + "/in-file");
    link(ws + "/shared/folder", ws + "/in-folder");
    link(ws + "/shared", out + "/back-in");
    link(out + "/back-in", ws + "/round-trip");
    // 17 folders of 239 characters, and a link at their end leading out.
    const std::string chain = support::makeDeepLinkChain(ws, 17, 239, "out", out);
    link(chain + "/out", ws + "/deep");
    ASSERT_EQ(::link((out + "/file.md").c_str(), (ws + "/hard.md").c_str()), 0);
    // An absolute link into a loop of links outside: where it leads is unknown.
    link(out + "/loop-b", out + "/loop-a");
    link(out + "/loop-a", out + "/loop-b");
    link(out + "/loop-a", ws + "/loop");
    const auto outsideBefore = support::treeSnapshot(out);

    const std::string realWs = support::realPath(ws);
    auto outside = [&](const std::string& op, const std::string& path, const std::string& landing) {
        return op + " " + path + ": leads to " + support::realPath(out) + "/" + landing +
               ", outside the workspace " + realWs;
    };
    {
        const fs::WriteConfinement confinement(ws);
        struct Refused {
            std::string label;
            std::function<Status()> op;
            std::string error;
        };
        const std::vector<Refused> refusals = {
            {"touch through a link", [&] { return fs::touchFile(ws + "/out-file"); },
             outside("open", ws + "/out-file", "file.md")},
            {"touch through a dangling link", [&] { return fs::touchFile(ws + "/out-dangling"); },
             outside("open", ws + "/out-dangling", "new.md")},
            {"append", [&] { return fs::appendFile(ws + "/out-file", "x\n"); },
             outside("open", ws + "/out-file", "file.md")},
            {"replace following links", [&] { return fs::replaceFileFollowingLinks(ws + "/out-file", "x\n"); },
             outside("replace", ws + "/out-file", "file.md")},
            {"atomic write into a linked folder",
             [&] { return fs::writeFileAtomically(ws + "/out-folder/x.md", "x\n", 0644); },
             "create temp file: " + outside("replace", ws + "/out-folder/x.md", "folder/x.md")},
            {"folder that is a link", [&] { return fs::makeDirectories(ws + "/out-folder"); },
             outside("mkdir", ws + "/out-folder", "folder")},
            {"folder below a link", [&] { return fs::makeDirectories(ws + "/out-folder/sub"); },
             outside("mkdir", ws + "/out-folder/sub", "folder/sub")},
            {"removal in a linked folder", [&] { return fs::removeFile(ws + "/out-folder/old.md"); },
             outside("remove", ws + "/out-folder/old.md", "folder/old.md")},
            {"times in a linked folder",
             [&] { return fs::setModifiedTime(ws + "/out-folder/old.md", 0); },
             outside("utimes", ws + "/out-folder/old.md", "folder/old.md")},
            {"append through a deep chain", [&] { return fs::appendFile(ws + "/deep/file.md", "x\n"); },
             outside("open", ws + "/deep/file.md", "file.md")},
            {"atomic write through a deep chain",
             [&] { return fs::writeFileAtomically(ws + "/deep/x.md", "x\n", 0644); },
             "create temp file: " + outside("replace", ws + "/deep/x.md", "x.md")},
            {"replace through a deep chain", [&] { return fs::replaceFileFollowingLinks(ws + "/deep/file.md", "x\n"); },
             outside("replace", ws + "/deep/file.md", "file.md")},
            {"folder through a deep chain", [&] { return fs::makeDirectories(ws + "/deep/sub"); },
             outside("mkdir", ws + "/deep/sub", "sub")},
            {"removal through a deep chain", [&] { return fs::removeFile(ws + "/deep/folder/old.md"); },
             outside("remove", ws + "/deep/folder/old.md", "folder/old.md")},
            {"stale removal through a deep chain",
             [&]() -> Status {
                 auto removed = fs::removeFileModifiedBefore(ws + "/deep/folder/old.md", INT64_MAX);
                 TW_TRY(removed);
                 return {};
             },
             outside("remove", ws + "/deep/folder/old.md", "folder/old.md")},
            {"append through a loop of links", [&] { return fs::appendFile(ws + "/loop/x.md", "x\n"); },
             "open " + ws + "/loop/x.md: cannot be resolved inside the workspace " + realWs +
                 ": Too many levels of symbolic links"},
            {"append to a hard link", [&] { return fs::appendFile(ws + "/hard.md", "x\n"); },
             "open " + ws + "/hard.md: has 2 hard links, refused: a write would reach the file under its other names too"},
            {"touch of a hard link", [&] { return fs::touchFile(ws + "/hard.md"); },
             "open " + ws + "/hard.md: has 2 hard links, refused: a write would reach the file under its other names too"},
        };
        for (const Refused& r : refusals) {
            SCOPED_TRACE(r.label);
            Status s = r.op();
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error().message, r.error);
        }

        // The touch's usual case alone: yes only for a regular file inside.
        EXPECT_TRUE(fs::writableFileThere(ws + "/in-file"));
        EXPECT_TRUE(fs::writableFileThere(ws + "/shared/file.md"));
        for (const char* no : {"/out-file", "/out-dangling", "/in-folder", "/shared/missing.md", "/shared/file.md/x",
                               "/deep/file.md", "/hard.md"}) {
            EXPECT_FALSE(fs::writableFileThere(ws + no)) << no;
        }

        ASSERT_TRUE(fs::touchFile(ws + "/in-file"));
        ASSERT_TRUE(fs::appendFile(ws + "/in-file", "more\n"));
        EXPECT_EQ(support::readText(ws + "/shared/file.md"), "inside\nmore\n");
        ASSERT_TRUE(fs::appendFile(ws + "/round-trip/file.md", "again\n"));
        EXPECT_EQ(support::readText(ws + "/shared/file.md"), "inside\nmore\nagain\n");
        ASSERT_TRUE(fs::replaceFileFollowingLinks(ws + "/in-file", "replaced\n"));
        EXPECT_EQ(support::readText(ws + "/shared/file.md"), "replaced\n");
        EXPECT_EQ(fs::lstatPath(ws + "/in-file")->type, fs::FileType::Symlink);
        ASSERT_TRUE(fs::writeFileAtomically(ws + "/in-folder/x.md", "x\n", 0644));
        ASSERT_TRUE(fs::makeDirectories(ws + "/in-folder/sub"));
        ASSERT_TRUE(fs::removeFile(ws + "/in-folder/x.md"));
        EXPECT_EQ(support::listTree(ws + "/shared/folder"), "sub\n");
        // A link inside the workspace is removed itself, whatever it leads to;
        // a hard link is replaced by a file of its own.
        ASSERT_TRUE(fs::removeFile(ws + "/out-file"));
        EXPECT_FALSE(support::exists(ws + "/out-file"));
        ASSERT_TRUE(fs::replaceFileFollowingLinks(ws + "/hard.md", "own\n"));
        EXPECT_EQ(support::readText(ws + "/hard.md"), "own\n");
        // The workspace itself may be created when missing, with its parents.
        const fs::WriteConfinement fresh(dir.file("new/ws"));
        ASSERT_TRUE(fs::makeDirectories(dir.file("new/ws/.github")));
    }
    EXPECT_EQ(support::treeSnapshot(out), outsideBefore);
    // The confinement ends with its scope.
    EXPECT_TRUE(fs::touchFile(ws + "/out-dangling"));
    EXPECT_TRUE(support::exists(out + "/new.md"));
}

// A second process of the workspace's owner swaps a link back and forth
// between a folder inside and one outside while writes go through it: each
// write lands inside or is refused, and nothing outside ever changes.
TEST(Boundary, ALinkSwappedWhileWritesRunNeverLeadsOutside) {
    TempDir dir;
    const std::string ws = dir.file("ws");
    const std::string out = dir.file("out");
    for (const char* name : {"log.md", "state.json", "old.md"}) support::writeText(out + "/" + name, "outside\n");
    ASSERT_TRUE(fs::makeDirectories(ws + "/inside"));
    ASSERT_EQ(::symlink("inside", (ws + "/flip").c_str()), 0);
    const auto outsideBefore = support::treeSnapshot(out);

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        const std::string next = ws + "/flip-next";
        for (int turn = 0; !done; ++turn) {
            const char* target = turn % 3 == 0 ? "inside" : turn % 3 == 1 ? "../out" : out.c_str();
            (void)::unlink(next.c_str());
            if (::symlink(target, next.c_str()) == 0) (void)::rename(next.c_str(), (ws + "/flip").c_str());
        }
    });
    {
        const fs::WriteConfinement confinement(ws);
        for (int i = 0; i < 300; ++i) {
            (void)fs::appendFile(ws + "/flip/log.md", "x\n");
            (void)fs::writeFileAtomically(ws + "/flip/state.json", "{}\n", 0644);
            (void)fs::replaceFileFollowingLinks(ws + "/flip/log.md", "y\n");
            (void)fs::setModifiedTime(ws + "/flip/old.md", 0);
            (void)fs::removeFile(ws + "/flip/old.md");
            (void)fs::makeDirectories(ws + "/flip/sub");
        }
    }
    done = true;
    swapper.join();
    EXPECT_EQ(support::treeSnapshot(out), outsideBefore);
}

// A workspace named through a link: the paths below it land in its real
// folder, and climbing out of it with ".." is still seen.
TEST(Boundary, AWorkspaceNamedThroughALinkIsConfinedToItsRealFolder) {
    TempDir dir;
    const std::string real = dir.file("real/ws");
    ASSERT_TRUE(fs::makeDirectories(real + "/.github"));
    support::writeText(dir.file("real/outside.md"), "outside\n");
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("via").c_str()), 0);
    const std::string ws = dir.file("via/ws");
    const fs::WriteConfinement confinement(ws);
    ASSERT_TRUE(fs::appendFile(ws + "/.github/log.md", "in\n"));
    EXPECT_EQ(support::readText(real + "/.github/log.md"), "in\n");
    EXPECT_EQ(*fs::resolvePath(ws + "/.github/../.github/log.md"), support::realPath(real) + "/.github/log.md");
    Status climbed = fs::appendFile(ws + "/.github/../../outside.md", "x\n");
    ASSERT_FALSE(climbed);
    EXPECT_EQ(climbed.error().message, "open " + ws + "/.github/../../outside.md: leads to " +
                                           support::realPath(dir.file("real")) + "/outside.md, outside the workspace " +
                                           support::realPath(real));
    EXPECT_EQ(support::readText(dir.file("real/outside.md")), "outside\n");
}

TEST(Boundary, AnUnresolvableConfinementRefusesEveryWrite) {
    TempDir dir;
    support::writeText(dir.file("plain"), "a file where a folder belongs\n");
    const fs::WriteConfinement confinement(dir.file("plain/ws"));
    const std::string unknown = ": refused, the workspace's real path is unknown: resolve " + dir.file("plain/ws") +
                                ": lstat " + dir.file("plain/ws") + ": Not a directory";
    Status touched = fs::touchFile(dir.file("x.md"));
    ASSERT_FALSE(touched);
    EXPECT_EQ(touched.error().message, "open " + dir.file("x.md") + unknown);
    Status made = fs::makeDirectories(dir.file("sub"));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, "mkdir " + dir.file("sub") + unknown);
    EXPECT_EQ(support::listTree(dir.path), "plain\n");
}

}  // namespace
}  // namespace tarnwell
