#pragma once
// The managed lessons block in the workspace's instructions file: one block
// between two marker lines that opens with two fixed rules. The agent writes
// the lessons inside it; this program only keeps the block sound and refuses
// to touch a file whose markers are broken.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnwell {

inline constexpr std::string_view kLessonsStartMarker = "<!-- VESKARI_AUTO_MANAGED_LESSONS -->";
inline constexpr std::string_view kLessonsEndMarker = "<!-- VESKARI_AUTO_MANAGED_END -->";

// The two fixed rules that open the block, each a line of its own.
const std::vector<std::string>& managedLessonsStructuralRules();
// The start marker, the two rules and the end marker, each on its own line.
std::string managedLessonsBlockWithDefaults();

struct NormalizedLessonsBody {
    std::string Body;
    bool Changed = false;
};
// The two rules first, then every other line of the body in its old order.
NormalizedLessonsBody normalizeManagedLessonsBody(std::string_view body);

struct LessonsText {
    std::string Text;
    bool Changed = false;
};
// Normalizes the body of the first block; text without both markers comes
// back unchanged.
Result<LessonsText> ensureManagedLessonsStructuralPrefix(std::string_view text);

// Makes the instructions file hold one sound block: creates the file or
// appends the block when there is none, repairs the body of the one block,
// and refuses (an error, nothing written) a file whose markers are broken.
Status ensureCopilotInstructionsMarkers(std::string_view path);

}  // namespace tarnwell
