#include "json/reader.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "base/utf8.h"
#include "json/simd.h"

namespace tarnwell::json {

namespace {


// Rewrites \u escapes of unpaired surrogates as \ufffd, which is how the
// rest of the world decodes them; simdjson refuses the whole document.
std::string replaceLoneSurrogateEscapes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + simdjson::SIMDJSON_PADDING);
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out.push_back(s[i++]);
            continue;
        }
        const std::optional<char32_t> escaped = unicodeEscapeAt(s, i);
        if (!escaped) {
            out.append(s.substr(i, 2));
            i += 2;
            continue;
        }
        const char32_t v = *escaped;
        if (v >= 0xD800 && v <= 0xDBFF) {
            if (std::optional<char32_t> low = unicodeEscapeAt(s, i + 6); low && *low >= 0xDC00 && *low <= 0xDFFF) {
                out.append(s.substr(i, 12));
                i += 12;
                continue;
            }
        }
        if (v >= 0xD800 && v <= 0xDFFF) {
            out.append("\\ufffd");
        } else {
            out.append(s.substr(i, 6));
        }
        i += 6;
    }
    return out;
}

// Turns integer literals longer than 64 bits into decimal literals so they
// read as the nearest double instead of failing the document.
std::string widenLongIntegers(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 16 + simdjson::SIMDJSON_PADDING);
    bool inString = false;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (inString) {
            out.push_back(c);
            if (c == '\\' && i + 1 < s.size()) {
                out.push_back(s[i + 1]);
                i += 2;
                continue;
            }
            if (c == '"') inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t start = i;
            if (c == '-') ++i;
            std::size_t digits = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                ++i;
                ++digits;
            }
            out.append(s.substr(start, i - start));
            bool fractionOrExponent = i < s.size() && (s[i] == '.' || s[i] == 'e' || s[i] == 'E');
            if (digits > 18 && !fractionOrExponent) out.append(".0");
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

Error parseError(simdjson::error_code code) {
    return makeError(std::string("invalid JSON: ") + simdjson::error_message(code));
}

}  // namespace

std::optional<char32_t> unicodeEscapeAt(std::string_view s, std::size_t i) {
    if (i + 5 >= s.size() || s[i] != '\\' || s[i + 1] != 'u') return std::nullopt;
    char32_t v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const char c = s[k];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= static_cast<char32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') v |= static_cast<char32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= static_cast<char32_t>(c - 'A' + 10);
        else return std::nullopt;
    }
    return v;
}

bool isValidUtf8(std::string_view text) {
    return simdjson::validate_utf8(text.data(), text.size());
}

std::string toValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) {
            out.append("\xEF\xBF\xBD");
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

Result<simdjson::dom::element> parseElement(simdjson::dom::parser& parser, std::string_view text, bool padded) {
    // The parser reports the room it could not get as an error code. It is
    // the failure every other allocation reports by std::bad_alloc, and ends
    // the event the same way (or lets the caller take the document another
    // way): a document must not pass for broken only because memory ran
    // short, on the first attempt or after a repair.
    auto failedForRoom = [](simdjson::error_code code) {
        if (code == simdjson::MEMALLOC) throw std::bad_alloc();
    };
    auto attempt = parser.parse(text.data(), text.size(), !padded);
    if (!attempt.error()) return attempt.value_unsafe();
    failedForRoom(attempt.error());
    // The repairs below run only on the rare failing document. The parser
    // stops at the first fault, so whichever of a lone surrogate and a long
    // integer comes first in the document is reported first: each repair
    // runs at most once, whenever the error calls for it, on top of the
    // repairs before it. The room of each failed attempt goes back before
    // the repaired text is made and parsed, so that a large document needs
    // it once, not twice.
    std::string repaired;
    std::string_view current = text;
    simdjson::error_code code = attempt.error();
    bool utf8Done = false, surrogatesDone = false, integersDone = false;
    for (;;) {
        parser = simdjson::dom::parser{};
        if (code == simdjson::UTF8_ERROR && !utf8Done) {
            repaired = toValidUtf8(current);
            utf8Done = true;
        } else if (code == simdjson::STRING_ERROR && !surrogatesDone) {
            repaired = replaceLoneSurrogateEscapes(current);
            surrogatesDone = true;
        } else if (code == simdjson::NUMBER_ERROR && !integersDone) {
            repaired = widenLongIntegers(current);
            integersDone = true;
        } else {
            return fail(parseError(code));
        }
        // Parsed where it lies, with room for the parser's padding behind
        // it, rather than copied once more.
        if (repaired.capacity() - repaired.size() < simdjson::SIMDJSON_PADDING) {
            repaired.reserve(repaired.size() + simdjson::SIMDJSON_PADDING);
        }
        current = repaired;
        auto again = parser.parse(repaired.data(), repaired.size(), false);
        if (!again.error()) return again.value_unsafe();
        code = again.error();
        failedForRoom(code);
    }
}

bool isNumberType(simdjson::dom::element_type type) {
    using simdjson::dom::element_type;
    return type == element_type::INT64 || type == element_type::UINT64 || type == element_type::DOUBLE;
}

double elementNumber(simdjson::dom::element element) {
    using simdjson::dom::element_type;
    switch (element.type()) {
        case element_type::INT64: return static_cast<double>(element.get_int64().value_unsafe());
        case element_type::UINT64: return static_cast<double>(element.get_uint64().value_unsafe());
        default: return element.get_double().value_unsafe();
    }
}

Value fromElement(simdjson::dom::element element) {
    using simdjson::dom::element_type;
    switch (element.type()) {
        case element_type::NULL_VALUE: return Value::null();
        case element_type::BOOL: return Value::fromBool(element.get_bool().value_unsafe());
        case element_type::INT64:
        case element_type::UINT64:
        case element_type::DOUBLE: return Value::fromNumber(elementNumber(element));
        case element_type::STRING: return Value::fromString(std::string(element.get_string().value_unsafe()));
        case element_type::ARRAY: {
            Value v = Value::makeArray();
            simdjson::dom::array arr = element.get_array().value_unsafe();
            v.array.reserve(arr.size());
            for (simdjson::dom::element item : arr) v.array.push_back(fromElement(item));
            return v;
        }
        case element_type::OBJECT: {
            simdjson::dom::object obj = element.get_object().value_unsafe();
            std::vector<Member> members;
            members.reserve(obj.size());
            for (auto field : obj) members.emplace_back(std::string(field.key), fromElement(field.value));
            return Value::makeObject(std::move(members));
        }
    }
    return Value::null();
}

Result<Value> parseJson(std::string_view text) {
    // One for the process, reused from call to call, and its own: the
    // elements of a document another parser holds stay valid meanwhile.
    static simdjson::dom::parser parser;
    auto element = parseElement(parser, text);
    TW_TRY(element);
    return fromElement(*element);
}

}  // namespace tarnwell::json
