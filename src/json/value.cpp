#include "json/value.h"

#include <algorithm>

namespace tarnwell::json {

namespace {

bool keyLess(const Member& m, std::string_view key) { return std::string_view(m.first) < key; }

// Sorts members by key bytes and keeps the last of each duplicate key.
void canonicalizeMembers(std::vector<Member>& members) {
    // Stable sort keeps document order among equal keys; the last one wins.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& x, const Member& y) { return x.first < y.first; });
    std::size_t out = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
        if (out != i) members[out] = std::move(members[i]);
        ++out;
    }
    // erase, not resize: resize asks whether a Member can be default-built,
    // which some compilers settle while Value is still incomplete.
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(out), members.end());
}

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
    if (kind != Kind::Object) {
        *this = makeObject();
    }
    auto it = std::lower_bound(object.begin(), object.end(), std::string_view(key), keyLess);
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
        case Value::Kind::Number: return a.number == b.number;
        case Value::Kind::String: return a.string == b.string;
        case Value::Kind::Array: return a.array == b.array;
        case Value::Kind::Object: return a.object == b.object;
    }
    return false;
}

}  // namespace tarnwell::json
