/*
 * Checks the report lines built from noted artifact touches: each kept line gives the operation,
 * the artifact kind, ok or error, then the path, with the error's message in parentheses after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/artifact_touches.h"

namespace tarnwell {
namespace {

TEST(ArtifactTouches, LineForms) {
    ArtifactTouches touches;
    Error err = makeError("disk full");
    touches.note("append", "session-log", "/w/.github/.veskari/s1-log.md", nullptr);
    touches.note(" append ", "audit-log", "/w/a.md", &err);
    touches.note("purge-tail-5", "session-log", " /w/l.md ", nullptr);
    touches.note("append", "session-log", "  ", nullptr);
    touches.note("", "session-log", "/p", nullptr);
    touches.note("append", "\t", "/p", nullptr);
    // Fields are trimmed, so the padded operation and path still give clean lines, and the three
    // notes with a blank path, operation or kind give no line at all.
    EXPECT_EQ(touches.lines(), (std::vector<std::string>{
                                   "append session-log ok: /w/.github/.veskari/s1-log.md",
                                   "append audit-log error: /w/a.md (disk full)",
                                   "purge-tail-5 session-log ok: /w/l.md",
                               }));
}

}  // namespace
}  // namespace tarnwell
