#pragma once
// For the few hot loops that drive simdjson directly (the transcript reader
// reuses one parser for every line and looks at a few fields before deciding
// to build a Value at all).
#include <simdjson.h>

#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace tarnwell::json {

// Converts a parsed simdjson element into a Value (objects canonicalized).
Value fromElement(simdjson::dom::element element);

// True for the three kinds of number the parser tells apart.
bool isNumberType(simdjson::dom::element_type type);
// A number element as 64-bit floating point, as the untyped Value holds it.
double elementNumber(simdjson::dom::element element);

// parseJson with a caller-owned parser. The element stays valid until the
// parser parses again. With `padded`, SIMDJSON_PADDING readable bytes follow
// the text and the parser reads it where it lies instead of copying it.
Result<simdjson::dom::element> parseElement(simdjson::dom::parser& parser, std::string_view text,
                                            bool padded = false);

}  // namespace tarnwell::json
