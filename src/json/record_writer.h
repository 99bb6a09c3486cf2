#pragma once
// Writes a record through its field list (json/fields.h): keys in list
// order; a field with Omit::WhenEmpty is left out when it is empty text,
// false, 0, an empty list or an absent optional. A present optional is
// written whatever it holds (false, 0, a record without members: {}).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/fields.h"
#include "json/writer.h"

namespace tarnwell::json {

template <class R>
void writeRecord(Writer& w, const R& record);

namespace fieldwriting {

inline void writeField(Writer& w, const std::string& v) { writeString(w, v); }
inline void writeField(Writer& w, bool v) { writeBool(w, v); }
inline void writeField(Writer& w, std::int64_t v) { writeInt(w, v); }
template <class R>
void writeField(Writer& w, const R& record) {
    writeRecord(w, record);
}
template <class T>
void writeField(Writer& w, const std::vector<T>& items) {
    beginArray(w);
    for (const T& item : items) writeField(w, item);
    endArray(w);
}

inline bool isEmpty(const std::string& v) { return v.empty(); }
inline bool isEmpty(bool v) { return !v; }
inline bool isEmpty(std::int64_t v) { return v == 0; }
template <class R>
bool isEmpty(const R&) {
    return false;  // a record field is always written
}
template <class T>
bool isEmpty(const std::vector<T>& items) {
    return items.empty();
}

struct Visitor {
    Writer& w;

    template <class M>
    void operator()(std::string_view key, const M& member, Omit omit = Omit::WhenEmpty) {
        if (omit == Omit::WhenEmpty && isEmpty(member)) return;
        writeKey(w, key);
        writeField(w, member);
    }
    template <class M>
    void operator()(std::string_view key, const std::optional<M>& member, Omit = Omit::WhenEmpty) {
        if (!member) return;
        writeKey(w, key);
        writeField(w, *member);
    }
};

// An upper bound of what writeRecord writes, indented, for a record nested
// at most kSizeBoundDepth deep: every text as if each byte took an escape of
// six, every key and value on a line of its own at the deepest indentation.
inline constexpr std::size_t kSizeBoundDepth = 16;
inline constexpr std::size_t kSizeBoundLine = 2 * kSizeBoundDepth + 32;  // indentation, quotes, colon, comma, line feed

inline std::size_t sizeBound(const std::string& v) { return 6 * v.size() + kSizeBoundLine; }
inline std::size_t sizeBound(bool) { return kSizeBoundLine; }
inline std::size_t sizeBound(std::int64_t) { return kSizeBoundLine; }
template <class R>
std::size_t sizeBound(const R& record);
template <class T>
std::size_t sizeBound(const std::vector<T>& items) {
    std::size_t total = 2 * kSizeBoundLine;
    for (const T& item : items) total += sizeBound(item);
    return total;
}
template <class T>
std::size_t sizeBound(const std::optional<T>& member) {
    return member ? sizeBound(*member) : 0;
}

struct SizeBoundVisitor {
    std::size_t total = 0;
    template <class M>
    void operator()(std::string_view key, const M& member, Omit = Omit::WhenEmpty) {
        total += key.size() + sizeBound(member);
    }
};

template <class R>
std::size_t sizeBound(const R& record) {
    SizeBoundVisitor v;
    fields(v, record);
    return v.total + 2 * kSizeBoundLine;
}

}  // namespace fieldwriting

// At least the bytes writeRecord writes for the record (see sizeBound
// above), found without writing anything.
template <class R>
std::size_t recordSizeBound(const R& record) {
    return fieldwriting::sizeBound(record);
}

template <class R>
void writeRecord(Writer& w, const R& record) {
    beginObject(w);
    fieldwriting::Visitor v{w};
    fields(v, record);
    endObject(w);
}

}  // namespace tarnwell::json
