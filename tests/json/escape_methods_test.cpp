#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json/escape_methods.h"
#include "json/writer.h"

namespace tarnwell::json {
namespace {

// The block-wise path, and appendQuoted itself, must write what the byte at
// a time path writes. Each text lies at the very end of its own block
// of memory, so that a read past it shows under the address sanitizer.
void expectSameAsByteAtATime(const std::vector<std::string>& texts) {
    for (const std::string& owned : texts) {
        const std::vector<char> exact(owned.begin(), owned.end());
        const std::string_view text(exact.data(), exact.size());
        std::string expected;
        appendQuotedWith(expected, text, EscapeMethod::ByteAtATime);
        std::string chosen;
        appendQuoted(chosen, text);
        ASSERT_EQ(chosen, expected) << testing::PrintToString(text);
        if (!escapeMethodAvailable(EscapeMethod::Sse2Blocks)) continue;
        std::string out;
        appendQuotedWith(out, text, EscapeMethod::Sse2Blocks);
        ASSERT_EQ(out, expected) << testing::PrintToString(text);
    }
}

// Each byte value, and each sequence that starts with E2, at every place
// around the edges of the first two blocks, in plain text and in text of
// two-byte escapes, with the text ending at, just after and well after it
// (the last bytes of a text take another way than the blocks before them).
TEST(EscapeMethods, EveryByteAtEveryBlockEdge) {
    std::vector<std::string> pieces;
    for (int c = 0; c < 256; ++c) pieces.emplace_back(1, static_cast<char>(c));
    for (const char* piece : {"\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAA", "\xE2\x80", "\xE2\x86\x92", "\xC3\xA9",
                              "\xF0\x9F\x98\x80", "\xE2\xE2\x80\xA8", "\xE2\x80\xA8\xE2\x80\xA9"}) {
        pieces.emplace_back(piece);
    }
    std::vector<std::string> texts;
    for (char filler : {'a', '"', '\n'}) {
        for (const std::string& piece : pieces) {
            for (std::size_t before = 0; before <= 67; ++before) {
                for (std::size_t after : {0, 1, 2, 3, 11, 12, 17, 20, 33, 36}) {
                    texts.push_back(std::string(before, filler) + piece + std::string(after, filler));
                }
            }
        }
    }
    expectSameAsByteAtATime(texts);
}

// Runs of one escape of every length up to three blocks, and of escapes
// of all kinds one after the other.
TEST(EscapeMethods, RunsOfEscapes) {
    std::vector<std::string> texts;
    for (const char* unit : {"\"", "\\", "\n", "\t", "\x01", "<", "&", "\x7f", "\xC3\xA9", "\xE2\x80\xA8", "\"\\\n\r\t\b\f"}) {
        std::string run;
        for (int length = 0; length <= 50; ++length) {
            texts.push_back(run);
            texts.push_back("a" + run);
            run += unit;
        }
    }
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    texts.push_back(all);
    texts.push_back(all + all);
    expectSameAsByteAtATime(texts);
}

// Long texts thick with escapes, valid UTF-8 or not, from a fixed seed.
TEST(EscapeMethods, RandomEscapeHeavyTexts) {
    const std::vector<std::string> alphabet = {
        "a", "a", "a", "a", "b c", "\"", "\"", "\\", "\\", "\\", "\n", "\r", "\t", "\b", "\f", "<", ">", "&",
        std::string("\0", 1), "\x01", "\x0b", "\x1f", "\x7f", "\xC3\xA9", "\xE6\x97\xA5", "\xE2\x86\x92",
        "\xE2\x80\xA8", "\xE2\x80\xA9", "\xF0\x9F\x98\x80",
        // Ill-formed, the last four: only in every other text.
        "\xE2", "\x80", "\xFF", "\xED\xA0\x80",
    };
    std::mt19937 random(20261215);
    std::vector<std::string> texts;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t kinds = alphabet.size() - (round % 2 == 0 ? 0 : 4);
        const int count = static_cast<int>(random() % 300);
        std::string text;
        for (int k = 0; k < count; ++k) text += alphabet[random() % kinds];
        texts.push_back(text);
    }
    expectSameAsByteAtATime(texts);
}

}  // namespace
}  // namespace tarnwell::json
