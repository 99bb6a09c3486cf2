#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <simdjson.h>

#include "json/escape_paths.h"
#include "json/writer.h"

namespace tarnwell::json {
namespace {

// Every block-wise path, and appendQuoted itself, must write what the byte
// at a time path writes. Each text lies at the very end of its own block
// of memory, so that a read past it shows under the address sanitizer.
void expectSameAsByteAtATime(const std::vector<std::string>& texts) {
    for (const std::string& owned : texts) {
        const std::vector<char> exact(owned.begin(), owned.end());
        const std::string_view text(exact.data(), exact.size());
        std::string expected;
        appendQuotedWith(expected, text, EscapePath::ByteAtATime);
        std::string chosen;
        appendQuoted(chosen, text);
        ASSERT_EQ(chosen, expected) << testing::PrintToString(text);
        for (EscapePath path : {EscapePath::Sse2Blocks, EscapePath::Ssse3Blocks, EscapePath::Avx2Blocks}) {
            if (!escapePathAvailable(path)) continue;
            std::string out;
            appendQuotedWith(out, text, path);
            ASSERT_EQ(out, expected) << "path " << static_cast<int>(path) << " " << testing::PrintToString(text);
        }
    }
}

// Each byte value, and each sequence that starts with E2, at every place
// around the edges of the first two blocks, in plain text and in text of
// two-byte escapes, with the text ending at, just after and well after it
// (the last bytes of a text take another way than the blocks before them).
TEST(EscapePaths, EveryByteAtEveryBlockEdge) {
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
TEST(EscapePaths, RunsOfEscapes) {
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
TEST(EscapePaths, RandomEscapeHeavyTexts) {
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

// The AVX2 path's own UTF-8 check must agree with simdjson's: a text it
// wrongly refused would only be written again, more slowly. Every sequence
// of each kind, well-formed or not, at every place around the edges of the
// first blocks, and random texts of short sequences and their pieces.
TEST(EscapePaths, Avx2Utf8CheckAgreesWithSimdjson) {
    if (!escapePathAvailable(EscapePath::Avx2Blocks)) GTEST_SKIP() << "no AVX2";
    const std::vector<std::string> sequences = {
        "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xEF\xBF\xBF", "\xED\x9F\xBF", "\xEE\x80\x80",
        "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xE2\x80\xA8",
        // ill-formed: overlong, surrogate, too large, cut short, stray, invalid bytes
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF",
        "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xFE", "\xC2",
        "\xE2\x80", "\xF0\x90\x80", "\x80", "\xBF\xBF", "\xC2\xC2\x80", "\xE2\x80\x80\x80"};
    auto expectAgreement = [](const std::string& text) {
        ASSERT_EQ(avx2FindsWellFormed(text), simdjson::validate_utf8(text.data(), text.size()))
            << testing::PrintToString(text);
    };
    for (const std::string& sequence : sequences) {
        for (std::size_t before = 0; before <= 100; ++before) {
            for (std::size_t after : {0, 1, 2, 3, 29, 30, 31, 32, 33, 34, 40, 70}) {
                expectAgreement(std::string(before, 'a') + sequence + std::string(after, 'a'));
                expectAgreement(std::string(before, 'a') + sequence + "\xC3\xA9" + std::string(after, 'a'));
            }
        }
    }
    std::mt19937 random(151226);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 120);
        for (int k = 0; k < count; ++k) {
            const std::string& sequence = sequences[random() % sequences.size()];
            switch (random() % 4) {
                case 0: text += 'a'; break;
                case 1: text += sequence.substr(0, 1 + random() % sequence.size()); break;
                default: text += sequence;
            }
        }
        expectAgreement(text);
    }
}

}  // namespace
}  // namespace tarnwell::json
