#pragma once
// JSON input. Every document the program reads goes through simdjson's
// validated DOM parser; the result is our untyped Value.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace tarnwell::json {

// Parses one JSON document. Text after the value is an error. Invalid UTF-8
// inside the document reads as U+FFFD per bad byte, lone surrogate escapes
// as U+FFFD, and integer literals too long for 64 bits as the nearest double.
Result<Value> parseJson(std::string_view text);

// The code unit a \uXXXX escape starting at i stands for, if one does.
std::optional<char32_t> unicodeEscapeAt(std::string_view s, std::size_t i);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(std::string_view text);

// Replaces every byte that does not start a well-formed UTF-8 sequence with
// U+FFFD, one replacement per bad byte.
std::string toValidUtf8(std::string_view text);

}  // namespace tarnwell::json
