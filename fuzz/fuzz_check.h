#pragma once
// What a fuzz target asserts. A check that does not hold prints the
// condition and the value that broke it, then aborts: libFuzzer keeps the
// input as a crash, and a replay in the tests fails.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tarnwell::fuzzing {

// The text with every byte outside printable ASCII as \xNN, cut at 600 bytes.
inline std::string printable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < 600; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out.append(buf);
        }
    }
    if (out.size() >= 600) out.append("...");
    return out;
}

[[noreturn]] inline void checkFailed(const char* file, int line, const char* condition, std::string_view detail) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", file, line, condition, printable(detail).c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace tarnwell::fuzzing

#define FUZZ_CHECK(condition, detail)                                                          \
    do {                                                                                       \
        if (!(condition)) ::tarnwell::fuzzing::checkFailed(__FILE__, __LINE__, #condition, detail); \
    } while (0)
