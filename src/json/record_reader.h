#pragma once
// Reads a record through its field list (json/fields.h), straight from the
// parsed document. A field's key matches exactly first, else the byte-
// smallest key equal to it ignoring case (of a repeated key, its last value
// counts); a missing key or null leaves the field as it is; unknown keys are
// ignored; lists are replaced whole (a null item reads as empty); a value of
// the wrong kind fails the whole read with
// `cannot decode <kind> into "<key>" (want <kind>)`.
//
// Input from outside (the host's hook event) is read loosely instead
// (readLooseRecord): a key matches only exactly, and a value of another kind
// than its field's is as absent as a null.
#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "json/fields.h"
#include "json/value.h"

namespace tarnwell::json {

// Parses the text and reads it as the record R; a document that is null
// gives the empty record, any other non-object fails naming `recordName`.
// With `padded`, SIMDJSON_PADDING readable bytes follow the text (see
// hasParsePadding) and it is parsed where it lies.
template <class R>
Result<R> readRecordJson(std::string_view text, std::string_view recordName, bool padded = false,
                         std::string* consumed = nullptr);

// True when the string's spare capacity covers the parser's padding.
inline bool hasParsePadding(const std::string& text) {
    return text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING;
}

// The value of the member named exactly `key` (of a repeated key, the last
// one), null included; nothing when there is none.
std::optional<simdjson::dom::element> lastMemberNamed(simdjson::dom::object object, std::string_view key);

// The pieces the templates below are built from.
namespace fieldreading {

using simdjson::dom::element;

// The field's value in the object, as matched above; nothing for a missing
// key or null.
std::optional<element> findField(simdjson::dom::object object, std::string_view key);

// The members of one object, gathered in one walk of the document: a record
// looks up each of its fields, and a walk of the document per lookup reads
// every member's key again for each field, twice for a field the object
// lacks (exactly, then ignoring case).
struct MemberList {
    static constexpr std::size_t kMax = 48;
    std::size_t count = 0;
    bool gathered = false;  // false: too many members; the object is searched itself
    bool asciiKeys = true;
    struct Member {
        std::string_view key;
        element value;
    };
    Member items[kMax];
    const Member* begin() const { return items; }
    const Member* end() const { return items + count; }
};
void gatherMembers(simdjson::dom::object object, MemberList& members);
// findField over gathered members (or over the object, when they are not).
std::optional<element> findField(const MemberList& members, simdjson::dom::object object, std::string_view key);
Error wrongKind(std::string_view key, element value, std::string_view want);
// Parses one document with a parser kept for the process; the element stays
// valid until the next call or releaseDocument.
Result<element> parseDocument(std::string_view text, bool padded = false);
// Hands the parser's buffers back to the heap, where the rest of the event
// reuses them.
void releaseDocument();

Status readField(std::string_view key, element value, std::string& out);
Status readField(std::string_view key, element value, bool& out);
Status readField(std::string_view key, element value, std::int64_t& out);
// A value of any kind, whole.
Status readField(std::string_view key, element value, Value& out);

template <class R>
Status readField(std::string_view key, element value, R& record);

template <class T>
Status readField(std::string_view key, element value, std::optional<T>& out) {
    // A present record is read into, so keys missing from the value keep
    // what it held; a scalar is simply replaced.
    if (!out) out.emplace();
    return readField(key, value, *out);
}

template <class T>
Status readField(std::string_view key, element value, std::vector<T>& out) {
    if (value.type() != simdjson::dom::element_type::ARRAY) return fail(wrongKind(key, value, "array"));
    const simdjson::dom::array items = value.get_array().value_unsafe();
    out.clear();
    out.reserve(items.size());
    for (element item : items) {
        T& entry = out.emplace_back();
        if (item.type() == simdjson::dom::element_type::NULL_VALUE) continue;
        TW_TRY(readField(key, item, entry));
    }
    return {};
}

struct Visitor {
    const MemberList& members;
    simdjson::dom::object object;
    Status status;

    template <class M>
    void operator()(std::string_view key, M& member, Omit = Omit::WhenEmpty) {
        if (!status) return;
        if (std::optional<element> value = findField(members, object, key)) status = readField(key, *value, member);
    }
};

template <class R>
Status readRecord(simdjson::dom::object object, R& record) {
    MemberList members;
    gatherMembers(object, members);
    Visitor v{members, object, {}};
    fields(v, record);
    return std::move(v.status);
}

template <class R>
Status readField(std::string_view key, element value, R& record) {
    if (value.type() != simdjson::dom::element_type::OBJECT) return fail(wrongKind(key, value, "object"));
    return readRecord(value.get_object().value_unsafe(), record);
}

// The value of the member named exactly `key` (of a repeated key, the last
// one); nothing for none or null.
std::optional<element> exactField(const MemberList& members, simdjson::dom::object object, std::string_view key);

template <class>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

// Whether the value is of the kind a member of type M holds. The loose
// reading knows text, booleans, optionals of those and whole values.
template <class M>
bool ofKind(element value) {
    using simdjson::dom::element_type;
    if constexpr (std::is_same_v<M, std::string>) {
        return value.type() == element_type::STRING;
    } else if constexpr (std::is_same_v<M, bool>) {
        return value.type() == element_type::BOOL;
    } else if constexpr (std::is_same_v<M, Value>) {
        return true;
    } else {
        static_assert(isOptional<M>, "a loosely read field is text, a boolean, an optional or a whole value");
        return ofKind<typename M::value_type>(value);
    }
}

struct LooseVisitor {
    const MemberList& members;
    simdjson::dom::object object;

    template <class M>
    void operator()(std::string_view key, M& member, Omit = Omit::WhenEmpty) {
        std::optional<element> value = exactField(members, object, key);
        // A value of the member's kind always reads.
        if (value && ofKind<M>(*value)) (void)readField(key, *value, member);
    }
};

}  // namespace fieldreading

// Reads the object loosely as the record R: a key matches only exactly, and
// a value of another kind than its field's is as absent as a null. Nothing
// fails.
template <class R>
void readLooseRecord(simdjson::dom::object object, R& record) {
    fieldreading::MemberList members;
    fieldreading::gatherMembers(object, members);
    fieldreading::LooseVisitor v{members, object};
    fields(v, record);
}

// A document parsed with the parser kept for the process, for a reader that
// takes more from it than one record: the hook event reads its fields
// loosely and keeps a bounded copy of the whole. The root stays valid while
// the Document lives; its end hands the parser's buffers back to the heap,
// where the rest of the event reuses them. One lives at a time, and no
// record is read with readRecordJson meanwhile (it parses with the same
// parser).
class Document {
public:
    explicit Document(std::string_view text);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The document's root, or why the text does not parse.
    const Result<simdjson::dom::element>& root() const { return root_; }

private:
    Result<simdjson::dom::element> root_;
};

// With `consumed`, the string holding the text is freed as soon as it is
// parsed (the parser keeps its own copy of every string), so that the
// record's strings take its memory rather than fresh pages.
template <class R>
Result<R> readRecordJson(std::string_view text, std::string_view recordName, bool padded, std::string* consumed) {
    struct ReleaseAtEnd {
        ~ReleaseAtEnd() { fieldreading::releaseDocument(); }
    } release;
    auto doc = fieldreading::parseDocument(text, padded);
    if (consumed != nullptr) std::string().swap(*consumed);
    TW_TRY(doc);
    R record{};
    if (doc->type() == simdjson::dom::element_type::NULL_VALUE) return record;
    if (doc->type() != simdjson::dom::element_type::OBJECT) {
        return fail(fieldreading::wrongKind(recordName, *doc, "object"));
    }
    TW_TRY(fieldreading::readRecord(doc->get_object().value_unsafe(), record));
    return record;
}

}  // namespace tarnwell::json
