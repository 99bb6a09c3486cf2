#pragma once
// The untyped JSON value: null, bool, number (double), string, array, and
// object. Objects keep their members sorted by key bytes with unique keys,
// so lookups are binary searches and output order is already canonical.
#include <cstddef>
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

}  // namespace tarnwell::json
