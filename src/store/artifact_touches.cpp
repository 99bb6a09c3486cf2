/*
 * Builds the debug log's touch lines, one per logged operation, in the order they are noted.
 */
#include "store/artifact_touches.h"

#include "base/text.h"

namespace tarnwell {

void ArtifactTouches::note(std::string_view action, std::string_view kind, std::string_view path, const Error* err) {
    std::string_view a = trimSpace(action), k = trimSpace(kind), p = trimSpace(path);
    if (a.empty() || k.empty() || p.empty()) return;
    std::string line;
    // For example note("append", "session log", "a.log", nullptr) gives "append session log ok:
    // a.log".
    line.append(a).append(" ").append(k).append(err ? " error: " : " ok: ").append(p);
    if (err) line.append(" (").append(err->message).append(")");
    lines_.push_back(std::move(line));
}

}  // namespace tarnwell
