#pragma once
// Writes host transcripts of typical lines: a session start, then turns of a
// user message, assistant messages with reasoning and tool requests, tool
// starts and completions with file-sized results, and lines of types the
// program does not keep.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwell::bench {

struct GeneratedTranscript {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::uint64_t keptEvents = 0;
    std::string cursorID;     // a kept event this many events before the end
    std::string lastKeptID;   // where the cursor must land after a read
};

// Writes at least targetBytes; the cursor sits `eventsAfterCursor` kept
// events before the end.
GeneratedTranscript generateTranscript(const std::string& path, std::uint64_t targetBytes,
                                       std::uint64_t eventsAfterCursor, std::uint64_t seed);

// The same as a long session of small lines of plain text: messages, tool
// calls and results of about 1.8 KiB each, almost without escapes, which the
// JSON parser crosses about three times faster than the typical lines above.
GeneratedTranscript generatePlainTranscript(const std::string& path, std::uint64_t targetBytes,
                                            std::uint64_t eventsAfterCursor, std::uint64_t seed);

// Bytes that are no event: `unit` again and again for `bytes - 1` bytes,
// then a line feed. Spaces make one line of blanks; line feeds make as many
// empty lines; a unit that ends in a line feed makes lines of its blanks.
struct Filler {
    std::string unit = " ";
    std::uint64_t bytes = 0;

    std::uint64_t lines() const {
        if (bytes == 0) return 0;
        const auto feeds = [](std::string_view s) { return static_cast<std::uint64_t>(std::count(s.begin(), s.end(), '\n')); };
        const std::uint64_t repeated = (bytes - 1) / unit.size();
        const std::size_t rest = static_cast<std::size_t>((bytes - 1) % unit.size());
        return repeated * feeds(unit) + feeds(std::string_view(unit).substr(0, rest)) + 1;
    }
};

// A session start, the filler, then small plain-text lines (as above) of at
// least linesBytes; the cursor sits `eventsAfterCursor` kept events before
// the end. The filler is written a piece at a time: however large, it takes
// no room in the writer's memory.
GeneratedTranscript generatePlainTranscriptAfter(const std::string& path, const Filler& filler,
                                                 std::uint64_t linesBytes, std::uint64_t eventsAfterCursor,
                                                 std::uint64_t seed);

}  // namespace tarnwell::bench
