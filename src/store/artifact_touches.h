#pragma once
// One line per operation on the session log or the audit log during an
// event, shown in the debug log.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnwell {

// Adds "<action> <kind> ok: <path>" or "<action> <kind> error: <path> (<err>)".
// Nothing is added when action, kind or path is blank. `err` is null for
// an operation that succeeded.
void appendArtifactTouch(std::vector<std::string>& touches, std::string_view action, std::string_view kind,
                         std::string_view path, const Error* err);

}  // namespace tarnwell
