#pragma once
// The ways appendQuoted can escape a text, each on its own, so that tests
// can hold the block-wise one against the byte-at-a-time one. appendQuoted
// takes the blocks wherever the build has SSE2 (every x86-64 processor);
// both write the same bytes.
#include <string>
#include <string_view>

namespace tarnwell::json {

enum class EscapeMethod {
    ByteAtATime,
    Sse2Blocks,   // sixteen bytes a time, marked bytes one by one
};

// False when the build lacks the instructions.
bool escapeMethodAvailable(EscapeMethod method);

// appendQuoted by the given method, which must be available.
void appendQuotedWith(std::string& out, std::string_view s, EscapeMethod method);

}  // namespace tarnwell::json
