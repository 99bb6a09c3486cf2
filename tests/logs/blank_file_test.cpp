/*
 * Runs fileIsBlank over texts that are empty, hold only white space, or hold one non-blank byte at
 * the start or after a long blank run, writing each to the same temp file in turn. A missing file
 * reads as blank, while a directory gives no result at all.
 */
#include "logs/blank_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;
using support::writeText;

TEST(BlankFile, StopsAtTheFirstByteThatIsNot) {
    TempDir dir;
    const std::string path = dir.file("log.md");
    // 65535 spaces push the next multi-byte character across the read boundary that the case
    // comments refer to.
    const std::string chunk(65535, ' ');
    struct Case {
        std::string name;
        std::string text;
        bool blank;
    } cases[] = {
        {"empty", "", true},
        {"blank lines", "\n\n \r\n", true},
        {"text first", "x" + std::string(200000, '\n'), false},
        {"text after a long blank run", std::string(200000, '\n') + "x", false},
        // U+3000 split between two reads is white space; a lead byte alone is not.
        {"wide space across reads", chunk + "\xE3\x80\x80", true},
        {"cut character at the end", chunk + "\xE3\x80", false},
        {"no-break space across reads", chunk + "\xC2\xA0" + "\n", true},
    };
    for (const Case& c : cases) {
        writeText(path, c.text);
        auto blank = fileIsBlank(path);
        ASSERT_TRUE(blank) << c.name;
        EXPECT_EQ(*blank, c.blank) << c.name;
    }
    auto missing = fileIsBlank(dir.file("none.md"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(*missing);
    EXPECT_FALSE(fileIsBlank(dir.path));
}

}  // namespace
}  // namespace tarnwell
