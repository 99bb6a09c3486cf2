/*
 * Decodes single fields of an object Value into outputs the caller owns, and reports the outcome
 * as a Status. Every reader looks the key up with findFold. When the member is missing or null, it
 * returns success and leaves the output untouched. When the value has another kind, it fails with
 * a wrongKind message. Integer fields share decodeIntValue, and kindName supplies the kind word
 * that the error messages quote.
 */
#include "json/decode.h"

#include <cmath>

namespace tarnwell::json {

const char* kindName(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Bool: return "boolean";
        case Value::Kind::Number: return "number";
        case Value::Kind::String: return "string";
        case Value::Kind::Array: return "array";
        case Value::Kind::Object: return "object";
    }
    // Reached only when kind holds a value outside the enumerators listed above.
    return "value";
}

Error wrongKind(std::string_view key, const Value& v, std::string_view want) {
    std::string m = "cannot decode ";
    m += kindName(v);
    m += " into \"";
    m += key;
    m += "\" (want ";
    m += want;
    m += ")";
    return makeError(std::move(m));
}

Status readString(const Value& obj, std::string_view key, std::string& out) {
    const Value* v = obj.findFold(key);
    if (v == nullptr || v->isNull()) return {};
    if (!v->isString()) return fail(wrongKind(key, *v, "string"));
    out = v->string;
    return {};
}

Status readBool(const Value& obj, std::string_view key, bool& out) {
    const Value* v = obj.findFold(key);
    if (v == nullptr || v->isNull()) return {};
    if (!v->isBool()) return fail(wrongKind(key, *v, "boolean"));
    out = v->boolean;
    return {};
}

Status decodeIntValue(std::string_view key, const Value& v, std::int64_t& out) {
    if (!v.isNumber()) return fail(wrongKind(key, v, "integer"));
    // When the value carries an exact integer, it is taken as is, keeping bits that a double would
    // lose.
    if (v.integer) {
        out = *v.integer;
        return {};
    }
    double d = v.number;
    // 2^63 itself is out of range; everything below it converts exactly.
    if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
        // A fractional value such as 1.5, or one out of range such as 1e19, fails with the same
        // wording wrongKind gives for a number.
        return fail(makeError("cannot decode number into \"" + std::string(key) + "\" (want integer)"));
    }
    out = static_cast<std::int64_t>(d);
    return {};
}

Status readInt(const Value& obj, std::string_view key, std::int64_t& out) {
    const Value* v = obj.findFold(key);
    if (v == nullptr || v->isNull()) return {};
    return decodeIntValue(key, *v, out);
}

Status readOptionalBool(const Value& obj, std::string_view key, std::optional<bool>& out) {
    const Value* v = obj.findFold(key);
    if (v == nullptr || v->isNull()) return {};
    if (!v->isBool()) return fail(wrongKind(key, *v, "boolean"));
    out = v->boolean;
    return {};
}

Status readOptionalInt(const Value& obj, std::string_view key, std::optional<std::int64_t>& out) {
    const Value* v = obj.findFold(key);
    if (v == nullptr || v->isNull()) return {};
    std::int64_t n = 0;
    // Decoding into a local first leaves out unchanged on failure.
    if (auto s = decodeIntValue(key, *v, n); !s) return s;
    out = n;
    return {};
}

Status readStringList(const Value& obj, std::string_view key, std::vector<std::string>& out) {
    const Value* v = obj.findFold(key);
    if (v == nullptr || v->isNull()) return {};
    if (!v->isArray()) return fail(wrongKind(key, *v, "array"));
    // Built aside so that a bad element partway through leaves out unchanged.
    std::vector<std::string> items;
    items.reserve(v->array.size());
    for (const Value& item : v->array) {
        if (item.isNull()) {
            // A null element reads as an empty string, so positions still match the array.
            items.emplace_back();
            continue;
        }
        if (!item.isString()) return fail(wrongKind(key, item, "string"));
        items.push_back(item.string);
    }
    out = std::move(items);
    return {};
}

}  // namespace tarnwell::json
