/*
 * Checks that TW_TRY passes an error up unchanged and that TW_TRY_NOTE prefixes a note while
 * keeping errno and kind.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"

namespace tarnwell {
namespace {

// Fails with a fixed message, errno and kind, so callers can check that each one survives.
Result<std::string> produce(bool ok) {
    if (ok) return std::string("value");
    return fail(Error{"open /p: No such file or directory", 2, ErrorKind::Close});
}

Result<std::size_t> passUp(bool ok) {
    auto got = produce(ok);
    TW_TRY(got);
    // TW_TRY leaves the checked result in place, so its value can be read afterwards: "value"
    // gives 5.
    return got->size();  // the value is still there after the check
}

Status passUpWithNote(bool ok) {
    TW_TRY_NOTE(produce(ok), "read settings");
    return {};
}

TEST(Errors, TryPassesTheErrorUpAsItIs) {
    ASSERT_TRUE(passUp(true));
    EXPECT_EQ(*passUp(true), 5u);
    auto failed = passUp(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "open /p: No such file or directory");
    EXPECT_EQ(failed.error().sysErrno, 2);
    EXPECT_EQ(failed.error().kind, ErrorKind::Close);
}

// The note is joined with ": " before the inner message. makeError without a kind gives
// ErrorKind::Other.
TEST(Errors, TryWithNoteWrapsAndKeepsErrnoAndKind) {
    EXPECT_TRUE(passUpWithNote(true));
    auto failed = passUpWithNote(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "read settings: open /p: No such file or directory");
    EXPECT_EQ(failed.error().sysErrno, 2);
    EXPECT_EQ(failed.error().kind, ErrorKind::Close);
    EXPECT_EQ(makeError("x").kind, ErrorKind::Other);
}

}  // namespace
}  // namespace tarnwell
