#include "logs/markdown_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::readText;
using support::TempDir;
using support::writeText;

TEST(MarkdownLog, HeaderOnlyIntoABlankLogAndSeparatorsBetweenRecords) {
    TempDir dir;
    const std::string path = dir.file("a/b/s1-debug.md");
    ASSERT_TRUE(appendMarkdownLogRecord(path, "# H", "one\n"));
    ASSERT_TRUE(appendMarkdownLogRecord(path, "# H", "two"));  // given a line feed
    EXPECT_EQ(readText(path), "# H\n\n---\n\none\n\n---\n\ntwo\n");

    struct Case {
        std::string before;
        std::string after;
    } cases[] = {
        {"", "# H\n\n---\n\nrec\n"},
        {"\n \n\t\n\xE3\x80\x80\n", "\n \n\t\n\xE3\x80\x80\n# H\n\n---\n\nrec\n"},
        {"x", "x\n---\n\nrec\n"},
        {"\n\nold\n", "\n\nold\n\n---\n\nrec\n"},
    };
    for (const Case& c : cases) {
        writeText(path, c.before);
        ASSERT_TRUE(appendMarkdownLogRecord(path, "# H", "rec\n"));
        EXPECT_EQ(readText(path), c.after) << c.before;
    }
}

TEST(MarkdownLog, AppendingWhereNoFileCanBe) {
    TempDir dir;
    writeText(dir.file("plain"), "x");
    // A file where the folder should be: the error comes back as the system gave it.
    auto s = appendMarkdownLogRecord(dir.file("plain/s1-debug.md"), "# H", "rec\n");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message.rfind("mkdir " + dir.file("plain"), 0), 0u) << s.error().message;
    // A FIFO in place of the log is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo(dir.file("fifo-debug.md").c_str(), 0644), 0);
    s = appendMarkdownLogRecord(dir.file("fifo-debug.md"), "# H", "rec\n");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, "read " + dir.file("fifo-debug.md") + ": not a regular file");
}

}  // namespace
}  // namespace tarnwell
