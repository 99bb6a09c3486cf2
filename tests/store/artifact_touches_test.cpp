#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/artifact_touches.h"

namespace tarnwell {
namespace {

TEST(ArtifactTouches, LineForms) {
    std::vector<std::string> touches;
    Error err = makeError("disk full");
    appendArtifactTouch(touches, "append", "session-log", "/w/.github/.veskari/s1-log.md", nullptr);
    appendArtifactTouch(touches, " append ", "audit-log", "/w/a.md", &err);
    appendArtifactTouch(touches, "purge-tail-5", "session-log", " /w/l.md ", nullptr);
    appendArtifactTouch(touches, "append", "session-log", "  ", nullptr);
    appendArtifactTouch(touches, "", "session-log", "/p", nullptr);
    appendArtifactTouch(touches, "append", "\t", "/p", nullptr);
    EXPECT_EQ(touches, (std::vector<std::string>{
                           "append session-log ok: /w/.github/.veskari/s1-log.md",
                           "append audit-log error: /w/a.md (disk full)",
                           "purge-tail-5 session-log ok: /w/l.md",
                       }));
}

}  // namespace
}  // namespace tarnwell
