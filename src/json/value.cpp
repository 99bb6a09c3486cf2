/*
 * Implements the object side of Value: makeObject orders members through canonicalizeMembers, and
 * find and set binary-search that sorted, unique order by key bytes.
 */
#include "json/value.h"

#include <algorithm>

namespace tarnwell::json {

namespace {

// Comparator for lower_bound that compares key bytes, the same order canonicalizeMembers sorts by.
bool keyLess(const Member& m, std::string_view key) { return std::string_view(m.first) < key; }

}  // namespace

Value Value::makeObject(std::vector<Member> members) {
    Value v;
    v.kind = Kind::Object;
    canonicalizeMembers(members);
    v.object = std::move(members);
    return v;
}

const Value* Value::find(std::string_view key) const {
    if (kind != Kind::Object) return nullptr;
    auto it = std::lower_bound(object.begin(), object.end(), key, keyLess);
    if (it != object.end() && it->first == key) return &it->second;
    return nullptr;
}

void Value::set(std::string key, Value value) {
    // On a value that is not an object, set first replaces it with an empty object, dropping what
    // it held.
    if (kind != Kind::Object) {
        *this = makeObject();
    }
    auto it = std::lower_bound(object.begin(), object.end(), std::string_view(key), keyLess);
    // An existing key is overwritten in place, so keys stay unique.
    if (it != object.end() && it->first == key) {
        it->second = std::move(value);
        return;
    }
    object.insert(it, Member(std::move(key), std::move(value)));
}

bool operator==(const Value& a, const Value& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Value::Kind::Null: return true;
        case Value::Kind::Bool: return a.boolean == b.boolean;
        // Only the double is compared, so fromCount(3) equals fromNumber(3.0).
        case Value::Kind::Number: return a.number == b.number;
        case Value::Kind::String: return a.string == b.string;
        case Value::Kind::Array: return a.array == b.array;
        case Value::Kind::Object: return a.object == b.object;
    }
    return false;
}

}  // namespace tarnwell::json
