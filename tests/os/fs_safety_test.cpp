// The file layer in an untrusted workspace: odd files in the place of the
// program's own, and reads without bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/fs.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::TempDir;

void makeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// A FIFO without writer, a device, a socket or a folder where a file
// belongs: every read, creation and append refuses it at once, naming the
// path and the kind, and leaves it as it was.
TEST(FsSafety, OnlyRegularFilesAreReadOrWritten) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero").c_str()), 0);
    makeSocket(dir.file("sock"));
    ASSERT_TRUE(fs::makeDirectories(dir.file("folder")));

    struct OddFile {
        std::string name;
        std::string refusal;  // after "<op> <path>: "
        fs::FileType typeAfter;
    };
    const std::vector<OddFile> cases = {
        {"fifo", "is a named pipe (FIFO), not a regular file", fs::FileType::Fifo},
        {"zero", "is a character device, not a regular file", fs::FileType::Symlink},
        {"sock", "is a socket, not a regular file", fs::FileType::Socket},
        {"folder", "Is a directory", fs::FileType::Directory},
    };
    for (const OddFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        auto read = fs::readFile(path);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, "read " + path + ": " + c.refusal);

        Status touched = fs::touchFile(path);
        ASSERT_FALSE(touched);
        EXPECT_EQ(touched.error().message, "open " + path + ": " + c.refusal);

        Status appended = fs::appendFile(path, "x");
        ASSERT_FALSE(appended);
        EXPECT_EQ(appended.error().message, "open " + path + ": " + c.refusal);

        Status replaced = fs::replaceFileFollowingLinks(path, "x");
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error().message, "replace " + path + ": " + c.refusal);

        EXPECT_EQ(fs::lstatPath(path)->type, c.typeAfter);
    }
    EXPECT_EQ(support::listTree(dir.path), "fifo\nfolder\nsock\nzero\n");
}

TEST(FsSafety, ReadsAreBounded) {
    TempDir dir;
    const std::string path = dir.file("huge-state.json");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(fs::kMaxOwnFileBytes + 1)), 0);  // sparse: costs no disk
    ::close(fd);
    auto read = fs::readFile(path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "read " + path + ": larger than the 64 MiB allowed for the program's own files");
}

}  // namespace
}  // namespace tarnwell
