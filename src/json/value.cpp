#include "json/value.h"

#include <algorithm>

#include "json/utf8.h"

namespace tarnwell::json {

namespace {

bool keyLess(const Member& m, std::string_view key) { return std::string_view(m.first) < key; }

// Decodes one UTF-8 rune; a bad byte comes back as a value outside Unicode
// with size 1, so that it never folds and compares by byte.
char32_t decodeRune(std::string_view s, std::size_t i, std::size_t& size) {
    char32_t cp = 0;
    size = decodeUtf8(s, i, cp);
    if (size != 0) return cp;
    size = 1;
    return 0x110000 + static_cast<unsigned char>(s[i]);
}

// Simple lower-case mapping for Latin, Greek and Cyrillic, plus the two
// compatibility letters (Kelvin sign, angstrom sign) whose lower case is a
// common letter.
char32_t lowerRune(char32_t r) {
    if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
    if (r == 0x212A) return 'k';
    if (r == 0x212B) return 0xE5;
    if (r == 0x130) return 'i';
    if (r >= 0xC0 && r <= 0xDE && r != 0xD7) return r + 32;
    if (r >= 0x100 && r <= 0x137) return r | 1;
    if (r >= 0x139 && r <= 0x148) return (r % 2 == 1) ? r + 1 : r;
    if (r >= 0x14A && r <= 0x177) return r | 1;
    if (r == 0x178) return 0xFF;
    if (r >= 0x179 && r <= 0x17E) return (r % 2 == 1) ? r + 1 : r;
    if (r >= 0x391 && r <= 0x3AB && r != 0x3A2) return r + 32;
    if (r >= 0x400 && r <= 0x40F) return r + 80;
    if (r >= 0x410 && r <= 0x42F) return r + 32;
    if (r >= 0x460 && r <= 0x4FF) return r | 1;
    return r;
}

// Folding goes one step further than lower case for the letters that have
// a second lower-case form (long s, final sigma); the dotted and dotless i
// fold with nothing.
char32_t foldRune(char32_t r) {
    if (r == 0x017F) return 's';
    if (r == 0x3C2) return 0x3C3;
    if (r == 0x130 || r == 0x131) return r;
    return lowerRune(r);
}

}  // namespace

bool equalFold(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            if (ca != cb) {
                char la = (ca >= 'A' && ca <= 'Z') ? static_cast<char>(ca + 32) : static_cast<char>(ca);
                char lb = (cb >= 'A' && cb <= 'Z') ? static_cast<char>(cb + 32) : static_cast<char>(cb);
                if (la != lb) return false;
            }
            ++i;
            ++j;
            continue;
        }
        std::size_t sa = 0, sb = 0;
        char32_t ra = decodeRune(a, i, sa);
        char32_t rb = decodeRune(b, j, sb);
        if (ra != rb && foldRune(ra) != foldRune(rb)) return false;
        i += sa;
        j += sb;
    }
    return i == a.size() && j == b.size();
}

std::string toLowerUnicode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t size = 0;
        char32_t r = decodeRune(s, i, size);
        char32_t lower = r <= 0x10FFFF ? lowerRune(r) : r;
        if (lower == r) {
            out.append(s.substr(i, size));
        } else {
            appendUtf8(out, lower);
        }
        i += size;
    }
    return out;
}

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

const Value* Value::findFold(std::string_view key) const {
    if (const Value* exact = find(key)) return exact;
    if (kind != Kind::Object) return nullptr;
    for (const Member& m : object) {
        if (equalFold(m.first, key)) return &m.second;
    }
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
