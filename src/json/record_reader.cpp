#include "json/record_reader.h"

#include <cmath>
#include <type_traits>

#include "base/utf8.h"
#include "json/simd.h"

namespace tarnwell::json {

std::optional<simdjson::dom::element> lastMemberNamed(simdjson::dom::object object, std::string_view key) {
    std::optional<simdjson::dom::element> found;
    for (simdjson::dom::key_value_pair member : object) {
        if (member.key == key) found = member.value;  // a repeated key: the last one counts
    }
    return found;
}

}  // namespace tarnwell::json

namespace tarnwell::json::fieldreading {

namespace {

using simdjson::dom::element_type;

const char* kindName(element value) {
    switch (value.type()) {
        case element_type::NULL_VALUE: return "null";
        case element_type::BOOL: return "boolean";
        case element_type::INT64:
        case element_type::UINT64:
        case element_type::DOUBLE: return "number";
        case element_type::STRING: return "string";
        case element_type::ARRAY: return "array";
        case element_type::OBJECT: return "object";
    }
    return "value";
}

simdjson::dom::parser& documentParser() {
    static simdjson::dom::parser parser;  // one per process, reused
    return parser;
}

}  // namespace

namespace {

// The value of the last member named exactly `key`, null included.
template <class Members>
std::optional<element> lastExactMember(const Members& members, std::string_view key) {
    if constexpr (std::is_same_v<Members, MemberList>) {
        // Gathered members are searched from the end: the first match is the last.
        for (const MemberList::Member* m = members.end(); m != members.begin();) {
            if ((--m)->key == key) return m->value;
        }
        return std::nullopt;
    } else {
        return lastMemberNamed(members, key);
    }
}

// The field's value among the members (key and value pairs in document
// order): the exact key, of a repeated one the last; else the byte-smallest
// key equal to it ignoring case, of a repeated one the last; nothing for
// none or null. With `asciiKeys` every member's key is ASCII alone, and so
// equals the field's key (ASCII too) ignoring case only at its length.
template <class Members>
std::optional<element> matchField(const Members& members, std::string_view key, bool asciiKeys) {
    // The exact key is the usual case; only without it are the keys compared
    // ignoring case.
    std::optional<element> found = lastExactMember(members, key);
    if (!found) {
        std::string_view foldedKey;
        for (const auto& member : members) {
            if (asciiKeys && member.key.size() != key.size()) continue;
            if ((!found || member.key <= foldedKey) && equalFold(member.key, key)) {
                found = member.value;
                foldedKey = member.key;
            }
        }
    }
    if (found && found->type() == element_type::NULL_VALUE) return std::nullopt;
    return found;
}

}  // namespace

std::optional<element> findField(simdjson::dom::object object, std::string_view key) {
    return matchField(object, key, false);
}

void gatherMembers(simdjson::dom::object object, MemberList& members) {
    members.count = 0;
    members.asciiKeys = true;
    for (simdjson::dom::key_value_pair member : object) {
        if (members.count == MemberList::kMax) {
            members.gathered = false;
            return;
        }
        members.items[members.count++] = {member.key, member.value};
        for (unsigned char c : member.key) {
            if (c >= 0x80) members.asciiKeys = false;
        }
    }
    members.gathered = true;
}

std::optional<element> findField(const MemberList& members, simdjson::dom::object object, std::string_view key) {
    return members.gathered ? matchField(members, key, members.asciiKeys) : findField(object, key);
}

std::optional<element> exactField(const MemberList& members, simdjson::dom::object object, std::string_view key) {
    std::optional<element> found = members.gathered ? lastExactMember(members, key) : lastExactMember(object, key);
    if (found && found->type() == element_type::NULL_VALUE) return std::nullopt;
    return found;
}

Error wrongKind(std::string_view key, element value, std::string_view want) {
    std::string m = "cannot decode ";
    m += kindName(value);
    m += " into \"";
    m += key;
    m += "\" (want ";
    m += want;
    m += ")";
    return makeError(std::move(m));
}

Result<element> parseDocument(std::string_view text, bool padded) {
    return parseElement(documentParser(), text, padded);
}

void releaseDocument() { documentParser() = simdjson::dom::parser{}; }

Status readField(std::string_view key, element value, std::string& out) {
    if (value.type() != element_type::STRING) return fail(wrongKind(key, value, "string"));
    out.assign(value.get_string().value_unsafe());
    return {};
}

Status readField(std::string_view key, element value, bool& out) {
    if (value.type() != element_type::BOOL) return fail(wrongKind(key, value, "boolean"));
    out = value.get_bool().value_unsafe();
    return {};
}

Status readField(std::string_view key, element value, std::int64_t& out) {
    const element_type t = value.type();
    if (!isNumberType(t)) return fail(wrongKind(key, value, "integer"));
    // An integer literal is taken whole: a double keeps only 53 of its bits.
    if (t == element_type::INT64) {
        out = value.get_int64().value_unsafe();
        return {};
    }
    // Any other number is read as 64-bit floating point, as the untyped
    // reader does.
    const double d = elementNumber(value);
    // 2^63 itself is out of range; everything below it converts exactly.
    if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
        return fail(wrongKind(key, value, "integer"));
    }
    out = static_cast<std::int64_t>(d);
    return {};
}

Status readField(std::string_view, element value, Value& out) {
    out = fromElement(value);
    return {};
}

}  // namespace tarnwell::json::fieldreading

namespace tarnwell::json {

Document::Document(std::string_view text) : root_(fieldreading::parseDocument(text)) {}

Document::~Document() { fieldreading::releaseDocument(); }

}  // namespace tarnwell::json
