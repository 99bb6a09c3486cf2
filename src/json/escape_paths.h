#pragma once
// The ways appendQuoted can escape a text, each on its own, so that tests
// can hold the block-wise ones against the byte-at-a-time one. appendQuoted
// takes the fastest one the processor has; all write the same bytes.
#include <string>
#include <string_view>

namespace tarnwell::json {

enum class EscapePath {
    ByteAtATime,
    Sse2Blocks,   // sixteen bytes a time, marked bytes one by one
    Ssse3Blocks,  // sixteen bytes a time, two-byte escapes by shuffles
    Avx2Blocks,   // the same, thirty-two bytes a time
};

// False when the build or the processor lacks the instructions.
bool escapePathAvailable(EscapePath path);

// appendQuoted along the given path, which must be available.
void appendQuotedWith(std::string& out, std::string_view s, EscapePath path);

// Whether the AVX2 path, which checks the text's UTF-8 as it writes, finds
// it well-formed (a text it refuses is written again byte by byte, so a
// wrong refusal would not show in what it writes). The path must be
// available.
bool avx2FindsWellFormed(std::string_view s);

}  // namespace tarnwell::json
