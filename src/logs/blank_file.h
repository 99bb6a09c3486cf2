#pragma once
// Whether a markdown log holds anything yet: the logs get their header or
// their record separator by it on every append, so it must not cost more for
// a long log than for a short one.
#include <string_view>

#include "base/error.h"

namespace tarnwell {

// Whether the file holds nothing but white space; a missing file does. Reads
// only up to the first byte that is not white space. Anything but a regular
// file is refused.
Result<bool> fileIsBlank(std::string_view path);

}  // namespace tarnwell
