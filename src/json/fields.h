#pragma once
// A record's JSON form is one field list beside its struct:
//
//   template <class V, json::recordOf<SessionToolRecord> R>
//   void fields(V& v, R& r) {
//       v("tool_call_id", r.ToolCallID);              // left out when empty
//       v("status", r.Status, json::Omit::Never);      // always written
//   }
//
// The writer (json/record_writer.h) and the reader (json/record_reader.h)
// both walk it, so keys, their order and the omit rules are stated once.
// Members may be text, a boolean, a 64-bit integer, an optional of those or
// of a record, a list of text or of records, or a record.
#include <concepts>
#include <type_traits>

namespace tarnwell::json {

enum class Omit {
    WhenEmpty,  // left out when empty text, false, 0, an empty list or absent
    Never,      // always written
};

// R is the record T, const or not: one field list serves writer and reader.
template <class R, class T>
concept recordOf = std::same_as<std::remove_const_t<R>, T>;

}  // namespace tarnwell::json
