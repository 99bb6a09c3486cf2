#pragma once
// The untyped JSON value: null, bool, number (double), string, array, and
// object. A number the program adds as a count also keeps its whole value. Objects keep their members sorted by key bytes with unique keys,
// so lookups are binary searches and output order is already canonical.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwell::json {

struct Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    // Set for a count (fromCount), never for a number read from JSON: a
    // whole number, written as its digits; number holds the same value.
    std::optional<std::int64_t> count;
    std::string string;
    std::vector<Value> array;
    std::vector<Member> object;  // sorted by key, unique keys

    Value() = default;
    static Value null() { return Value{}; }
    static Value fromBool(bool b) {
        Value v;
        v.kind = Kind::Bool;
        v.boolean = b;
        return v;
    }
    static Value fromNumber(double d) {
        Value v;
        v.kind = Kind::Number;
        v.number = d;
        return v;
    }
    static Value fromCount(std::int64_t n) {
        Value v = fromNumber(static_cast<double>(n));
        v.count = n;
        return v;
    }
    static Value fromString(std::string s) {
        Value v;
        v.kind = Kind::String;
        v.string = std::move(s);
        return v;
    }
    static Value makeArray(std::vector<Value> items = {}) {
        Value v;
        v.kind = Kind::Array;
        v.array = std::move(items);
        return v;
    }
    // Builds an object from members in any order; a later duplicate key wins.
    static Value makeObject(std::vector<Member> members = {});

    bool isNull() const { return kind == Kind::Null; }
    bool isBool() const { return kind == Kind::Bool; }
    bool isNumber() const { return kind == Kind::Number; }
    bool isString() const { return kind == Kind::String; }
    bool isArray() const { return kind == Kind::Array; }
    bool isObject() const { return kind == Kind::Object; }

    // Member lookup by exact key; nullptr when absent or not an object.
    const Value* find(std::string_view key) const;
    // Inserts or replaces a member, keeping the order.
    void set(std::string key, Value value);
};

bool operator==(const Value& a, const Value& b);

// Puts key/value pairs in object order: sorted by key bytes, document order
// kept among equal keys, and only the last of each repeated key left. For a
// Value's members and for pairs read straight from the parser alike.
template <class Pair>
void canonicalizeMembers(std::vector<Pair>& members) {
    if (members.size() <= 16) {
        // Insertion sort: stable, and without the scratch buffer of
        // stable_sort for the handful of keys most objects have.
        for (std::size_t i = 1; i < members.size(); ++i) {
            Pair m = std::move(members[i]);
            std::size_t j = i;
            while (j > 0 && m.first < members[j - 1].first) {
                members[j] = std::move(members[j - 1]);
                --j;
            }
            members[j] = std::move(m);
        }
    } else {
        std::stable_sort(members.begin(), members.end(),
                         [](const Pair& x, const Pair& y) { return x.first < y.first; });
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
        if (out != i) members[out] = std::move(members[i]);
        ++out;
    }
    // erase, not resize: resize asks whether a pair can be default-built,
    // which some compilers settle while Value is still incomplete.
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(out), members.end());
}

}  // namespace tarnwell::json
