#pragma once
// A record's markdown form is one field list beside its struct, as its JSON
// form is (json/fields.h):
//
//   template <class V, markdown::recordOf<HostFollowUp> R>
//   void markdownFields(V& v, R& r) {
//       v("Status", r.Status);                                          // `value` on its bullet line
//       v("Host Follow-Up Status", r.Status, markdown::Access::ReadOnly);  // a second label read into it
//       v("Summary", r.Summary, markdown::Form::Fenced);                // fenced when it needs to be
//       v("Target Asset", r.TargetAsset, ReadAs::Asset);                // canonicalized when read
//       v("Writes", r.Writes);                                          // "- Writes:" and nested items
//   }
//
// One writer and one reader walk the list, so labels, their order, headings
// and value forms are stated once. The entries:
//
// - v(label, member, options...): one bullet, "- Label: value". The member
//   decides the form: text (blank text is not written; Form::Fenced writes a
//   text with a line feed or over 160 bytes as a fenced block), a boolean
//   (always written), an optional boolean or whole number (absent: not
//   written; Form::Percent writes "n%"), a whole number (not written when 0),
//   a list of texts (a "- Label:" line and one nested item per non-blank
//   text; with Form::ListOrBullets a bullet of the label with a value adds an
//   item too) or a list of records that have a one-line text form. Options
//   may also be an Access and whatever canonicalizer tag the reader knows.
// - v.section(title, part) or v.section(title, record, fields): a heading one
//   level below the enclosing one, the part's bullets and its own sections,
//   then an empty line; an absent part writes nothing. `fields` is a field
//   list of its own (a generic lambda), for a section over part of a record.
// - v.inlined(part) or v.inlined(part, fields): a part without a heading of
//   its own: its bullets join the enclosing bullets, its sections the
//   enclosing sections.
// - v.numbered(title, itemTitle, items): a heading, then each item as a
//   section "<itemTitle> <n>" one level below it, counted from 1; without
//   items, a "- Status: `none`" bullet and an empty line.
// - v.items(label, items): a "- Label:" line, then per item that writes
//   anything its first field one level in (written even when blank) and its
//   other fields one level further.
//
// Bullets always come before sections: in markdown a bullet after a heading
// belongs to that heading, so the writer writes every bullet of a level
// first, whatever the order of the list.
#include <type_traits>

#include "json/fields.h"

namespace tarnwell::markdown {

enum class Form {
    Inline,         // `value` on the bullet line
    Fenced,         // inline, or a fenced text block after the bullet
    Percent,        // a whole number written as `n%`
    ListOrBullets,  // a list whose label may also stand on a bullet with one item
};

enum class Access {
    ReadWrite,
    ReadOnly,   // another label the reader takes for the member; never written
    WriteOnly,  // written for people to read; the reader takes it from elsewhere
};

// R is the record T, const or not: one field list serves writer and reader.
template <class R, class T>
concept recordOf = json::recordOf<R, T>;

// The option of type T among the options, or the fallback.
template <class T, class... Options>
constexpr T optionOf(T fallback, Options... options) {
    T out = fallback;
    (
        [&](auto option) {
            if constexpr (std::is_same_v<decltype(option), T>) out = option;
        }(options),
        ...);
    return out;
}

}  // namespace tarnwell::markdown
