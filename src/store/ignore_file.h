#pragma once
// The ".gitignore" in the Veskari root that keeps session artifacts out of
// version control. Lines are only ever added at the end.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnwell {

// The lines the ignore file must hold, in the order they are added.
const std::vector<std::string>& veskariGitignoreRequiredLines();

// Adds the required lines that are missing (compared trimmed) at the end,
// after a blank line; a file that holds them all is left alone.
Status ensureVeskariGitignore(std::string_view root);

}  // namespace tarnwell
