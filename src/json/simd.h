#pragma once
// For the few hot paths that drive simdjson directly (the transcript reader
// reuses one parser for every line and looks at a few fields before deciding
// to build a Value at all).
#include <simdjson.h>

#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace tarnwell::json {

// Converts a parsed simdjson element into a Value (objects canonicalized).
Value fromElement(simdjson::dom::element element);

// parseJson with a caller-owned parser. The element stays valid until the
// parser parses again.
Result<simdjson::dom::element> parseElement(simdjson::dom::parser& parser, std::string_view text);

}  // namespace tarnwell::json
