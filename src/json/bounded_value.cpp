/*
 * Cuts values kept for logs and turn evidence down to fixed limits. Text past kDebugTextLimit code
 * points keeps that prefix plus the marker. boundedDebugValue copies a JSON value recursively,
 * keeping the first 24 array items and 40 object members and putting kind names in place of
 * anything nested too deep. Members whose cut copy is not present are dropped, and
 * compactDebugValueText renders a value as one line through the same text limit.
 */
#include "json/bounded_value.h"

#include <algorithm>

#include "base/text.h"
#include "base/utf8.h"
#include "json/reader.h"
#include "json/writer.h"

namespace tarnwell {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte length of the first `limit` code points of the text (each bad byte
// counting as one), or the whole length when it has no more.
std::size_t codePointPrefixBytes(std::string_view text, std::size_t limit) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Well-formed UTF-8 (what the JSON reader hands over) is counted by its
    // lead bytes, a block at a time. The window holds enough bytes for limit
    // + 1 code points, trimmed back to a sequence boundary.
    std::size_t window = std::min(n, 4 * (limit + 1));
    if (window < n) {
        while (window > 0 && isContinuation(p[window])) --window;
    }
    if (json::isValidUtf8(text.substr(0, window))) {
        std::size_t i = 0;
        std::size_t count = 0;
        constexpr std::size_t kBlock = 64;
        // Whole 64-byte blocks are counted by their lead bytes while the total stays within the
        // limit; the block that would pass it is scanned byte by byte below.
        while (i + kBlock <= window) {
            std::size_t leads = 0;
            for (std::size_t k = 0; k < kBlock; ++k) leads += !isContinuation(p[i + k]);
            if (count + leads > limit) break;
            count += leads;
            i += kBlock;
        }
        for (; i < window; ++i) {
            if (isContinuation(p[i])) continue;
            // This is the lead byte of code point limit + 1, so everything before it is kept.
            if (count == limit) return i;
            ++count;
        }
        if (window == n) return n;
        // The window ends at a sequence boundary, so the next code point starts there.
        if (count == limit) return window;
    }
    // Slow path for invalid text: a zero sequence length steps one byte, so each bad byte counts
    // as one code point.
    std::size_t i = 0;
    std::size_t count = 0;
    while (i < n && count < limit) {
        std::size_t len = utf8SequenceLength(text, i);
        i += len == 0 ? 1 : len;
        ++count;
    }
    return i;
}

// Null has no kind name and stays null, so it is dropped like any absent value.
json::Value deepKindText(const json::Value& v) {
    switch (v.kind) {
        case json::Value::Kind::Object: return json::Value::fromString(std::string(kDeepObjectText));
        case json::Value::Kind::Array: return json::Value::fromString(std::string(kDeepArrayText));
        case json::Value::Kind::String: return json::Value::fromString(std::string(kDeepStringText));
        case json::Value::Kind::Number: return json::Value::fromString(std::string(kDeepNumberText));
        case json::Value::Kind::Bool: return json::Value::fromString(std::string(kDeepBoolText));
        case json::Value::Kind::Null: break;
    }
    return {};
}

}  // namespace

// E.g. 5000 ASCII bytes keep 4096 and gain the 15-byte marker, giving 4111 bytes.
std::string boundedDebugString(std::string_view text) {
    // A text of at most the limit in bytes cannot exceed it in code points.
    if (text.size() <= kDebugTextLimit) return std::string(text);
    const std::size_t cut = codePointPrefixBytes(text, kDebugTextLimit);
    // Text over the limit in bytes but not in code points is kept whole, e.g. 3000 two-byte
    // characters (6000 bytes).
    if (cut >= text.size()) return std::string(text);
    std::string out;
    const std::string_view kept = text.substr(0, cut);
    if (json::isValidUtf8(kept)) {
        out.reserve(cut + kTruncatedMarker.size());
        out.append(kept);
    } else {
        out = json::toValidUtf8(kept);  // each bad byte becomes U+FFFD
    }
    out.append(kTruncatedMarker);
    return out;
}

json::Value boundedDebugValue(const json::Value* value, int depth) {
    if (value == nullptr || value->isNull()) return {};
    // Depth counts from 0 at the top, so the sixth level down becomes a kind name such as
    // "object".
    if (depth >= kBoundedDepth) return deepKindText(*value);
    switch (value->kind) {
        case json::Value::Kind::String: return json::Value::fromString(boundedDebugString(value->string));
        case json::Value::Kind::Bool:
        case json::Value::Kind::Number: return *value;
        case json::Value::Kind::Array: {
            const std::size_t n = value->array.size();
            const std::size_t kept = std::min(n, kBoundedArrayItems);
            json::Value items = json::Value::makeArray();
            items.array.reserve(kept);
            for (std::size_t i = 0; i < kept; ++i) items.array.push_back(boundedDebugValue(&value->array[i], depth + 1));
            // Past 24 items the array becomes an object: 30 items give the first 24 under "items"
            // and "omitted_items": 6. Array items are kept even when their cut copy is null.
            if (n <= kBoundedArrayItems) return items;
            json::Value wrapper = json::Value::makeObject();
            wrapper.set("items", std::move(items));
            wrapper.set("omitted_items", json::Value::fromCount(static_cast<std::int64_t>(n - kBoundedArrayItems)));
            return wrapper;
        }
        case json::Value::Kind::Object: {
            // Members are already in byte order with unique keys.
            const std::size_t n = value->object.size();
            // Only the first 40 members are looked at; members dropped as empty are not counted in
            // "_omitted_keys", which counts only those past 40.
            const std::size_t considered = std::min(n, kBoundedObjectKeys);
            std::vector<json::Member> members;
            members.reserve(considered + 1);
            for (std::size_t i = 0; i < considered; ++i) {
                json::Value cut = boundedDebugValue(&value->object[i].second, depth + 1);
                if (debugValuePresent(&cut)) members.emplace_back(value->object[i].first, std::move(cut));
            }
            json::Value out = json::Value::makeObject(std::move(members));
            if (n > kBoundedObjectKeys) {
                out.set("_omitted_keys", json::Value::fromCount(static_cast<std::int64_t>(n - kBoundedObjectKeys)));
            }
            // An object left with no members becomes null, so its parent drops it too;
            // "_omitted_keys" keeps any object with more than 40 members.
            if (out.object.empty()) return {};
            return out;
        }
        case json::Value::Kind::Null: break;
    }
    return {};
}

// Bool and number values count as present even when false or zero.
bool debugValuePresent(const json::Value* value) {
    if (value == nullptr) return false;
    switch (value->kind) {
        case json::Value::Kind::Null: return false;
        case json::Value::Kind::String: return !isBlank(value->string);
        case json::Value::Kind::Array: return !value->array.empty();
        case json::Value::Kind::Object: return !value->object.empty();
        case json::Value::Kind::Bool:
        case json::Value::Kind::Number: return true;
    }
    return false;
}

std::vector<std::string> sortedMapKeys(const json::Value* object) {
    std::vector<std::string> keys;
    if (object == nullptr || !object->isObject()) return keys;
    keys.reserve(object->object.size());
    for (const json::Member& m : object->object) keys.push_back(m.first);
    return keys;  // members are kept in byte order
}

// Blank strings give empty text. A string has only its newlines turned to spaces, other kinds are
// written as compact JSON, and either may end with the truncation marker.
std::string compactDebugValueText(const json::Value* value) {
    if (!debugValuePresent(value)) return {};
    if (value->isString()) {
        std::string text = value->string;
        for (char& c : text) {
            if (c == '\n') c = ' ';
        }
        return boundedDebugString(text);
    }
    return boundedDebugString(json::toCompactJson(*value));
}

}  // namespace tarnwell
