#pragma once
// The ways findAnyText can search, each on its own, so that tests can hold
// the block-wise one against plain searches. findAnyText takes the blocks
// wherever the build has SSE2 (every x86-64 processor); all find the same
// place.
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace tarnwell {

enum class SearchMethod {
    Plain,         // each needle searched for on its own
    Sse2Blocks,    // sixteen places at a time
};

// False when the build lacks the instructions.
bool searchMethodAvailable(SearchMethod method);

// findAnyText by the given method, which must be available.
std::size_t findAnyTextWith(std::string_view text, std::initializer_list<std::string_view> needles, SearchMethod method);

}  // namespace tarnwell
