// The parser the program is built with decodes strings with code of its own
// where the processor allows (a whole block of escapes at once). Whatever it
// runs, every document must read as simdjson's portable decoder reads it: the
// same strings, and a failure wherever that one fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "simdjson.h"

namespace {

using simdjson::dom::element;

const simdjson::implementation* implementationNamed(std::string_view name) {
    for (const simdjson::implementation* impl : simdjson::get_available_implementations()) {
        if (impl->name() == name && impl->supported_by_runtime_system()) return impl;
    }
    return nullptr;
}

// The document's strings, or none when it does not parse.
std::optional<std::vector<std::string>> stringsOf(const simdjson::implementation* impl, const std::string& doc) {
    simdjson::get_active_implementation() = impl;
    simdjson::dom::parser parser;
    element root;
    if (parser.parse(doc).get(root) != simdjson::SUCCESS) return std::nullopt;
    std::vector<std::string> out;
    auto walk = [&](auto& self, element e) -> void {
        if (e.is_string()) {
            out.emplace_back(std::string_view(e));
        } else if (e.is_array()) {
            for (element child : e.get_array()) self(self, child);
        } else if (e.is_object()) {
            for (auto field : e.get_object()) {
                out.emplace_back(field.key);
                self(self, field.value);
            }
        }
    };
    walk(walk, root);
    return out;
}

// The pieces one after the other (a plain `+` chain trips a false -Wrestrict
// in g++ 12).
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) out.append(piece);
    return out;
}

class SimdjsonStrings : public ::testing::Test {
protected:
    void SetUp() override {
        active_ = simdjson::get_active_implementation();
        fallback_ = implementationNamed("fallback");
        if (fallback_ == nullptr) GTEST_SKIP() << "simdjson has no portable decoder";
    }
    void TearDown() override { simdjson::get_active_implementation() = active_; }

    // Each document read by the best decoder the processor allows and by the
    // portable one; the count of those the portable one accepts.
    int expectSameReading(const std::vector<std::string>& docs) {
        int accepted = 0, mismatches = 0;
        for (const std::string& doc : docs) {
            auto fast = stringsOf(active_, doc);
            auto portable = stringsOf(fallback_, doc);
            accepted += portable.has_value();
            if (fast != portable && ++mismatches <= 5) {
                ADD_FAILURE() << active_->name() << " reads differently: " << doc;
            }
        }
        return accepted;
    }

    const simdjson::implementation* active_ = nullptr;
    const simdjson::implementation* fallback_ = nullptr;
};

// Each escape, good or bad, at every place around the edges of the blocks the
// decoder reads, in a string that starts at every alignment.
TEST_F(SimdjsonStrings, EveryEscapeAtEveryOffset) {
    const std::vector<std::string> escapes = {
        "\\\\", "\\\"", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t", "\\u0041", "\\u00e9", "\\u20ac", "\\u0000",
        "\\ud83d\\ude00", "\\ud83d", "\\ude00", "\\ud83dx", "\\ud83d\\u0041", "\\u12", "\\uzzzz", "\\x", "\\'",
        "\\\xc3\xa9", "\\\x7f", "\\", "\\\\\\", "\\\\\\\\\\\"", "\"", "\xc3\xa9"};
    std::vector<std::string> docs;
    for (std::size_t lead = 0; lead < 70; lead += 23) {
        for (std::size_t before = 0; before < 132; ++before) {
            for (const std::string& escape : escapes) {
                const std::string text = joined({std::string(before, 'a'), escape, escape, "tail"});
                docs.push_back(joined({"[", std::string(lead, ' '), "\"", text, "\"]"}));
                docs.push_back(joined({"{\"", text, "\":\"", escape, "\"}"}));
            }
        }
    }
    const int accepted = expectSameReading(docs);
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, static_cast<int>(docs.size()));
}

// Every byte after a backslash, and runs of backslashes of every length up
// to past two blocks, ending in an ordinary character or a quote.
TEST_F(SimdjsonStrings, EveryByteAfterABackslashAndEveryRunOfThem) {
    std::vector<std::string> docs;
    for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t before : {0, 62, 63}) {
            docs.push_back(joined({"[\"", std::string(before, 'b'), "\\", std::string(1, static_cast<char>(byte)), "x\"]"}));
        }
    }
    for (std::size_t run = 1; run < 140; ++run) {
        for (std::size_t before : {0, 1, 31, 62, 63}) {
            for (const char* end : {"n", "\"", "u0041", "q"}) {
                docs.push_back(joined({"[\"", std::string(before, 'c'), std::string(run, '\\'), end, "\"]"}));
            }
        }
    }
    EXPECT_GT(expectSameReading(docs), 0);
}

// Random escape-dense strings, as escaped source code makes them, a few with
// a fault somewhere.
TEST_F(SimdjsonStrings, RandomEscapeDenseDocuments) {
    const char* good[] = {"\\\\", "\\\"", "\\n", "\\t", "\\/", "\\b", "\\f", "\\r", "\\u0041", "\\u00e9",
                          "\\ud83d\\ude00", "\\u0000", "\\u20AC", "\xc3\xa9", "\xe2\x82\xac", " ", "{", "}"};
    const char* bad[] = {"\\ud83d", "\\ude00", "\\x", "\\", "\"", "\\u12", "\\uZZZZ", "\x01", "\\\x80"};
    std::mt19937_64 rng(0x5eed);
    auto below = [&](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
    std::vector<std::string> docs;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const bool faulty = below(4) == 0;
        for (std::size_t parts = below(60); parts > 0; --parts) {
            const std::size_t kind = below(100);
            if (kind < 10) {
                text += std::string(2 * below(70), '\\') + "nt\"u/"[below(5)];
                if (text.back() == 'u') text += "00e9";
            } else if (kind < 40) {
                text += std::string(1 + below(below(2) ? 8 : 80), static_cast<char>('a' + below(26)));
            } else if (faulty && kind == 99) {
                text += bad[below(std::size(bad))];
            } else {
                text += good[below(std::size(good))];
            }
        }
        const std::string_view all = text;
        docs.push_back(joined({"[", std::string(below(70), ' '), "\"", all, "\",{\"", all.substr(below(all.size() + 1)),
                               "\":\"", all.substr(0, below(all.size() + 1)), "\"}]"}));
    }
    const int accepted = expectSameReading(docs);
    EXPECT_GT(accepted, static_cast<int>(docs.size() / 4));
    EXPECT_LT(accepted, static_cast<int>(docs.size()));
}

}  // namespace
