#pragma once
// The ways findAnyText can search, each on its own, so that tests can hold
// the block-wise ones against plain searches. findAnyText takes the fastest
// one the processor has; all find the same place.
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace tarnwell {

enum class SearchPath {
    Plain,         // each needle searched for on its own
    Sse2Blocks,    // sixteen places at a time
    Avx512Blocks,  // sixty-four places at a time, then sixteen
};

// False when the build or the processor lacks the instructions.
bool searchPathAvailable(SearchPath path);

// findAnyText along the given path, which must be available.
std::size_t findAnyTextWith(std::string_view text, std::initializer_list<std::string_view> needles, SearchPath path);

}  // namespace tarnwell
