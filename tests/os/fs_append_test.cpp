// Appends under pressure: a disk that fills up in the middle of a record,
// and processes that look at a log and append to it at the same time.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <latch>
#include <string>
#include <thread>

#include "os/fs.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::readText;
using support::TempDir;

// The disk takes the first part of a record and then is full: the part is
// taken out again, the file keeps exactly its old bytes, and once there is
// room the same append goes through.
TEST(FsAppend, AFullDiskLeavesNoPartOfTheRecord) {
    TempDir dir;
    support::SmallDisk disk(dir.file("disk"), 256 * 1024);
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

// Starts `second` once `first` is inside its locked body, which then takes
// a while: a second locker that did not wait would run in the meantime. A
// locker waits only so long (kLockWaitMillis), so the tests below keep their
// files in memory: a holder's flushes do not wait on a busy disk meanwhile.
void whileLockHeld(const std::string& path, const std::function<Status()>& first, const std::function<void()>& second) {
    std::latch inside(1);
    std::thread holder([&] {
        EXPECT_TRUE(fs::withFileLock(path, 0644, [&]() -> Status {
            inside.count_down();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return first();
        }));
    });
    inside.wait();
    second();
    holder.join();
}

// A look at the file under the lock sees what the holder appended: of two
// processes finding a log blank at once, only one writes the log's header.
TEST(FsAppend, TheLockMakesTheLookAndTheAppendOneStep) {
    TempDir dir(support::Backing::Memory);
    const std::string log = dir.file("log.md");
    std::string seen = "not looked";
    whileLockHeld(
        log, [&] { return fs::appendFile(log, "# header\n\nfirst\n"); },
        [&] {
            ASSERT_TRUE(fs::withFileLock(log, 0644, [&]() -> Status {
                seen = readText(log);
                return fs::appendFile(log, seen.empty() ? "# header\n\nsecond\n" : "---\nsecond\n");
            }));
        });
    EXPECT_EQ(seen, "# header\n\nfirst\n");
    EXPECT_EQ(readText(log), "# header\n\nfirst\n---\nsecond\n");
}

// A file replaced (renamed over) while its lock was awaited is locked anew:
// the waiter's lock then keeps out a third process that opened the new file.
TEST(FsAppend, AReplacedFileIsLockedAgain) {
    TempDir dir(support::Backing::Memory);
    const std::string log = dir.file("log.md");
    ASSERT_TRUE(fs::appendFile(log, "old\n"));
    std::string thirdSaw;
    std::latch waiterInside(1);
    std::thread waiter, third;
    whileLockHeld(
        log, [&] { return fs::writeFileAtomically(log, "cut back\n", 0644); },
        [&] {
            waiter = std::thread([&] {
                EXPECT_TRUE(fs::withFileLock(log, 0644, [&]() -> Status {
                    waiterInside.count_down();
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    return fs::appendFile(log, "waiter\n");
                }));
            });
            third = std::thread([&] {
                waiterInside.wait();
                EXPECT_TRUE(fs::withFileLock(log, 0644, [&]() -> Status {
                    thirdSaw = readText(log);
                    return fs::appendFile(log, "third\n");
                }));
            });
        });
    waiter.join();
    third.join();
    EXPECT_EQ(thirdSaw, "cut back\nwaiter\n");
    EXPECT_EQ(readText(log), "cut back\nwaiter\nthird\n");
}

// Without a file to lock the body still runs and meets the trouble itself;
// a lock nobody releases is waited for only so long.
TEST(FsAppend, NoLockStopsTheBody) {
    TempDir dir;
    int runs = 0;
    auto body = [&]() -> Status {
        ++runs;
        return {};
    };
    EXPECT_TRUE(fs::withFileLock(dir.file("missing/log.md"), 0644, body));
    EXPECT_EQ(runs, 1);

    const std::string log = dir.file("held.md");
    const auto started = std::chrono::steady_clock::now();
    std::latch inside(1), done(1);
    std::thread holder([&] {
        EXPECT_TRUE(fs::withFileLock(log, 0644, [&]() -> Status {
            inside.count_down();
            done.wait();
            return {};
        }));
    });
    inside.wait();
    EXPECT_TRUE(fs::withFileLock(log, 0644, body));
    done.count_down();
    holder.join();
    EXPECT_EQ(runs, 2);
    // The wait counts whole milliseconds, so it may end up to one short.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(fs::kLockWaitMillis - 1));
}

}  // namespace
}  // namespace tarnwell
