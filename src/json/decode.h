#pragma once
// Decoding records from untyped values. A field is looked up by its key,
// exact match first and then ignoring case; a missing key or null leaves the
// field as it is; a value of the wrong kind fails the decode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace tarnwell::json {

const char* kindName(const Value& v);

Error wrongKind(std::string_view key, const Value& v, std::string_view want);

// Each reader leaves `out` untouched when the key is absent or null.
Status readString(const Value& obj, std::string_view key, std::string& out);
Status readBool(const Value& obj, std::string_view key, bool& out);
Status readInt(const Value& obj, std::string_view key, std::int64_t& out);
Status readOptionalBool(const Value& obj, std::string_view key, std::optional<bool>& out);
Status readOptionalInt(const Value& obj, std::string_view key, std::optional<std::int64_t>& out);
Status readStringList(const Value& obj, std::string_view key, std::vector<std::string>& out);

// Value-level conversions used for list elements and nested records.
Status decodeIntValue(std::string_view key, const Value& v, std::int64_t& out);

// Nested record: `decode(const Value& object, T& out) -> Status`.
template <class T, class Decode>
Status readRecord(const Value& obj, std::string_view key, std::optional<T>& out, Decode decode) {
    const Value* v = obj.findFold(key);
    if (v == nullptr || v->isNull()) return {};
    if (!v->isObject()) return fail(wrongKind(key, *v, "object"));
    T record{};
    if (out) record = *out;
    if (auto s = decode(*v, record); !s) return s;
    out = std::move(record);
    return {};
}

template <class T, class Decode>
Status readRecordList(const Value& obj, std::string_view key, std::vector<T>& out, Decode decode) {
    const Value* v = obj.findFold(key);
    if (v == nullptr || v->isNull()) return {};
    if (!v->isArray()) return fail(wrongKind(key, *v, "array"));
    std::vector<T> items;
    items.reserve(v->array.size());
    for (const Value& item : v->array) {
        T record{};
        if (item.isNull()) {
            items.push_back(std::move(record));
            continue;
        }
        if (!item.isObject()) return fail(wrongKind(key, item, "object"));
        if (auto s = decode(item, record); !s) return s;
        items.push_back(std::move(record));
    }
    out = std::move(items);
    return {};
}

// A whole document decoded as a record: null gives the empty record, any
// other non-object fails.
template <class T, class Decode>
Result<T> decodeDocument(const Value& doc, std::string_view recordName, Decode decode) {
    T record{};
    if (doc.isNull()) return record;
    if (!doc.isObject()) return fail(wrongKind(recordName, doc, "object"));
    if (auto s = decode(doc, record); !s) return std::unexpected(s.error());
    return record;
}

}  // namespace tarnwell::json
