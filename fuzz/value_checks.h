#pragma once
// Checks on untyped JSON values shared by the fuzz targets: the JSON writer's
// output reads back as the value written, and a value cut for the logs keeps
// exactly what the cutting rules keep.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/utf8.h"
#include "evidence/hook_values.h"
#include "fuzz_check.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace tarnwell::fuzzing {

// Every string of the value is well-formed UTF-8 (what the JSON reader
// hands over); only then can the writer's text read back unchanged.
inline bool wellFormedStrings(const json::Value& v) {
    switch (v.kind) {
        case json::Value::Kind::String: return json::isValidUtf8(v.string);
        case json::Value::Kind::Array:
            for (const json::Value& item : v.array) {
                if (!wellFormedStrings(item)) return false;
            }
            return true;
        case json::Value::Kind::Object:
            for (const json::Member& m : v.object) {
                if (!json::isValidUtf8(m.first) || !wellFormedStrings(m.second)) return false;
            }
            return true;
        default: return true;
    }
}

// The written text is one safe line of UTF-8: no raw control character, no
// "<", ">" or "&", no line or paragraph separator.
inline void checkWriterText(std::string_view text) {
    FUZZ_CHECK(json::isValidUtf8(text), text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        FUZZ_CHECK(c >= 0x20 && c != '<' && c != '>' && c != '&', text);
        FUZZ_CHECK(!(c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                     (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')),
                   text);
    }
}

// The writer's compact and indented texts parse back to the same value (as
// numbers, -0 and 0 are the same).
inline void checkWriterRoundTrip(const json::Value& v) {
    const std::string compact = json::toCompactJson(v);
    checkWriterText(compact);
    auto back = json::parseJson(compact);
    FUZZ_CHECK(back.has_value(), compact + " / " + (back ? std::string() : back.error().message));
    FUZZ_CHECK(*back == v, compact);
    const std::string indented = json::toIndentedJson(v);
    auto backIndented = json::parseJson(indented);
    FUZZ_CHECK(backIndented.has_value() && *backIndented == v, indented);
}

inline std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        std::size_t n = utf8SequenceLength(text, i);
        i += n == 0 ? 1 : n;
    }
    return count;
}

// The text limit the slow way: count code points one by one (a bad byte is
// one), keep the first 4096 re-encoded and add the marker.
inline std::string referenceBoundedString(std::string_view text) {
    std::size_t i = 0;
    std::size_t count = 0;
    while (i < text.size() && count < kDebugTextLimit) {
        std::size_t n = utf8SequenceLength(text, i);
        i += n == 0 ? 1 : n;
        ++count;
    }
    if (i >= text.size()) return std::string(text);
    return json::toValidUtf8(text.substr(0, i)) + std::string(kTruncatedMarker);
}

inline std::string_view deepKindText(const json::Value& v) {
    switch (v.kind) {
        case json::Value::Kind::Object: return kDeepObjectText;
        case json::Value::Kind::Array: return kDeepArrayText;
        case json::Value::Kind::String: return kDeepStringText;
        case json::Value::Kind::Number: return kDeepNumberText;
        default: return kDeepBoolText;
    }
}

// Whether the value cut at this depth is present (debugValuePresent): not a
// null, not a blank text that stays under the limit, not an empty array, not
// an object of at most 40 keys whose values all cut to nothing.
inline bool cutIsPresent(const json::Value& v, int depth) {
    if (v.isNull()) return false;
    if (depth >= kBoundedDepth) return true;
    switch (v.kind) {
        case json::Value::Kind::String: return !isBlank(v.string) || codePointCount(v.string) > kDebugTextLimit;
        case json::Value::Kind::Array: return !v.array.empty();
        case json::Value::Kind::Object:
            if (v.object.size() > kBoundedObjectKeys) return true;
            for (const json::Member& m : v.object) {
                if (cutIsPresent(m.second, depth + 1)) return true;
            }
            return false;
        default: return true;
    }
}

inline void checkBoundedItems(const std::vector<json::Value>& original, const json::Value& items, int depth);

// `cut` is boundedDebugValue of `original` at `depth`, rule by rule.
inline void checkBoundedValue(const json::Value& original, const json::Value& cut, int depth) {
    auto shown = [&] { return json::toCompactJson(original) + " -> " + json::toCompactJson(cut); };
    if (original.isNull()) {
        FUZZ_CHECK(cut.isNull(), shown());
        return;
    }
    if (depth >= kBoundedDepth) {
        FUZZ_CHECK(cut.isString() && cut.string == deepKindText(original), shown());
        return;
    }
    switch (original.kind) {
        case json::Value::Kind::String:
            FUZZ_CHECK(cut.isString() && cut.string == referenceBoundedString(original.string), shown());
            return;
        case json::Value::Kind::Bool:
        case json::Value::Kind::Number: FUZZ_CHECK(cut == original, shown()); return;
        case json::Value::Kind::Array: {
            const std::size_t n = original.array.size();
            if (n <= kBoundedArrayItems) {
                checkBoundedItems(original.array, cut, depth);
                return;
            }
            // The wrapper of a long array: its first items and the count left out.
            FUZZ_CHECK(cut.isObject() && cut.object.size() == 2, shown());
            const json::Value* items = cut.find("items");
            const json::Value* omitted = cut.find("omitted_items");
            FUZZ_CHECK(items != nullptr && omitted != nullptr, shown());
            FUZZ_CHECK(omitted->isNumber() && omitted->number == static_cast<double>(n - kBoundedArrayItems), shown());
            std::vector<json::Value> first(original.array.begin(), original.array.begin() + kBoundedArrayItems);
            checkBoundedItems(first, *items, depth);
            return;
        }
        case json::Value::Kind::Object: {
            // An object that keeps no key becomes nothing.
            if (!cutIsPresent(original, depth)) {
                FUZZ_CHECK(cut.isNull(), shown());
                return;
            }
            FUZZ_CHECK(cut.isObject(), shown());
            const std::size_t n = original.object.size();
            const std::size_t considered = n < kBoundedObjectKeys ? n : kBoundedObjectKeys;
            std::size_t kept = 0;
            for (std::size_t i = 0; i < considered; ++i) {
                const json::Member& m = original.object[i];  // members are in byte order
                if (n > kBoundedObjectKeys && m.first == "_omitted_keys") continue;
                const json::Value* value = cut.find(m.first);
                if (!cutIsPresent(m.second, depth + 1)) {
                    FUZZ_CHECK(value == nullptr, shown());
                    continue;
                }
                FUZZ_CHECK(value != nullptr, shown());
                checkBoundedValue(m.second, *value, depth + 1);
                ++kept;
            }
            if (n > kBoundedObjectKeys) {
                const json::Value* omitted = cut.find("_omitted_keys");
                FUZZ_CHECK(omitted != nullptr && omitted->isNumber() &&
                               omitted->number == static_cast<double>(n - kBoundedObjectKeys),
                           shown());
                ++kept;
            }
            FUZZ_CHECK(cut.object.size() == kept, shown());
            return;
        }
        case json::Value::Kind::Null: return;
    }
}

// The kept items of an array, in order; an item that cuts to nothing stays
// in the list (a null as a null).
inline void checkBoundedItems(const std::vector<json::Value>& original, const json::Value& items, int depth) {
    FUZZ_CHECK(items.isArray() && items.array.size() == original.size(), json::toCompactJson(items));
    for (std::size_t i = 0; i < original.size(); ++i) checkBoundedValue(original[i], items.array[i], depth + 1);
}

// The compact value text: one line at the text limit.
inline void checkCompactText(const json::Value& v) {
    const std::string text = compactDebugValueText(v);
    FUZZ_CHECK(text.find('\n') == std::string::npos, text);
    if (!debugValuePresent(v)) {
        FUZZ_CHECK(text.empty(), text);
    } else if (v.isString()) {
        std::string oneLine = v.string;
        for (char& c : oneLine) {
            if (c == '\n') c = ' ';
        }
        FUZZ_CHECK(text == referenceBoundedString(oneLine), text);
    } else {
        FUZZ_CHECK(text == referenceBoundedString(json::toCompactJson(v)), text);
    }
}

}  // namespace tarnwell::fuzzing
