// Appends under pressure: a disk that fills up in the middle of a record,
// and processes that look at a log and append to it at the same time.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "store/fs.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using testing::readText;
using testing::TempDir;

// The disk takes the first part of a record and then is full: the part is
// taken out again, the file keeps exactly its old bytes, and once there is
// room the same append goes through.
TEST(FsAppend, AFullDiskLeavesNoPartOfTheRecord) {
    TempDir dir;
    testing::SmallDisk disk(dir.file("disk"), 256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk to fill: " << disk.refusal;

    const std::string log = disk.path + "/log.md";
    const std::string old = "## first record\n\nwritten while there was room\n";
    ASSERT_TRUE(fs::appendFile(log, old));
    disk.fill();
    // Larger than what the log's last page still holds, so the write gets
    // part of it in before the disk refuses the rest.
    const std::string record(3 * 4096, 'r');
    Status full = fs::appendFile(log, record);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().sysErrno, ENOSPC) << full.error().message;
    EXPECT_EQ(readText(log), old);

    disk.release();
    ASSERT_TRUE(fs::appendFile(log, record));
    EXPECT_EQ(readText(log), old + record);
}

}  // namespace
}  // namespace tarnwell
