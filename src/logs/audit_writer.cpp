/*
 * Renders an AuditRecord as markdown and appends it to the audit log. The record's field list
 * (markdownFields) is walked twice under each heading by a Writer: first with sections off, which
 * writes bullets for plain members, then with sections on, which writes each sub-part as its own
 * heading one level deeper through writeSection, and that repeats the same two passes. Members
 * marked ReadOnly are never written, and the Form option chooses inline, fenced or percent text.
 * The header and the body are rendered separately and passed together to appendMarkdownLogRecord.
 */
#include "logs/audit_writer.h"

#include "base/text.h"
#include "logs/lesson_scores.h"
#include "logs/markdown_log.h"
#include "markdown/fields.h"
#include "markdown/writer.h"

namespace tarnwell {

namespace {

using markdown::Access;
using markdown::Form;

constexpr std::string_view kAuditLogTitle = "# Veskari Audit Log";
// Sections of a record therefore open at level 3 ("###"), and the items of a numbered list at
// level 4.
constexpr int kRecordHeadingLevel = 2;  // "## Veskari Audit Judgment"

// A top-level bullet whose value is always escaped onto one line; used for the header and for a
// numbered list's "Status: none".
void inlineBullet(std::string& b, std::string_view label, std::string_view value) {
    appendMarkdownBullet(b, label, markdownInline(value));
}

// One bullet per member type; what is not written is said in markdown/fields.h.
void writeValue(std::string& b, int indent, std::string_view label, const std::string& value, Form form) {
    // Only Fenced strings go through markdownMultilineAwareValue, so they keep their line breaks;
    // every other string is forced onto one line.
    appendMarkdownIndentedBullet(b, indent, label,
                                 form == Form::Fenced ? markdownMultilineAwareValue(value) : markdownInline(value));
}
void writeValue(std::string& b, int indent, std::string_view label, bool value, Form) {
    appendMarkdownIndentedBoolBullet(b, indent, label, value);
}
void writeValue(std::string& b, int indent, std::string_view label, std::optional<bool> value, Form) {
    appendMarkdownIndentedBoolBullet(b, indent, label, value);
}
// A plain integer of 0 writes nothing; 5 writes "5".
void writeValue(std::string& b, int indent, std::string_view label, std::int64_t value, Form) {
    if (value != 0) appendMarkdownIndentedBullet(b, indent, label, markdownInline(std::to_string(value)));
}
// Unlike the plain integer, an empty optional writes nothing but a held 0 is written; Percent
// appends a sign, so 40 becomes "40%".
void writeValue(std::string& b, int indent, std::string_view label, std::optional<std::int64_t> value, Form form) {
    if (!value) return;
    const std::string text = std::to_string(*value) + (form == Form::Percent ? "%" : "");
    appendMarkdownIndentedBullet(b, indent, label, markdownInline(text));
}
// String lists ignore the indent and go through appendMarkdownStringList; this exact-match
// overload is preferred over the template below.
void writeValue(std::string& b, int, std::string_view label, const std::vector<std::string>& items, Form) {
    appendMarkdownStringList(b, label, items);
}
// Lists of any other element type render each element with markdownItemText, also ignoring the
// indent.
template <class T>
void writeValue(std::string& b, int, std::string_view label, const std::vector<T>& items, Form) {
    appendMarkdownRenderedList(b, label, items, markdownItemText);
}

// The default field list, used when a section or inlined part passes none: the part's own
// markdownFields.
constexpr auto kListedFields = [](auto& v, auto& record) { markdownFields(v, record); };

template <class T, class Fields>
void writeSection(std::string& b, int level, std::string_view title, const T& record, Fields fields);

// One pass over a field list: its bullets, or its sections one level below.
struct Writer {
    std::string& b;
    // Sections written by this Writer go at level + 1.
    int level;  // of the heading the list stands under
    // Selects the pass: false writes only plain members and inlined ones, true writes only
    // sections, numbered lists and their headings.
    bool sections;
    // Bullet nesting depth, raised by ItemWriter for an item's later fields.
    int indent = 0;

    template <class M, class... Options>
    void operator()(std::string_view label, const M& member, Options... options) {
        // When the options name no Access or Form, a member counts as ReadWrite and is written
        // Inline.
        if (sections || markdown::optionOf(Access::ReadWrite, options...) == Access::ReadOnly) return;
        writeValue(b, indent, label, member, markdown::optionOf(Form::Inline, options...));
    }
    template <class T>
    void section(std::string_view title, const std::optional<T>& part) {
        // An absent optional part writes nothing, not even its heading.
        if (part) section(title, *part, kListedFields);
    }
    template <class T, class Fields>
    void section(std::string_view title, const T& part, Fields fields) {
        if (sections) writeSection(b, level + 1, title, part, fields);
    }
    template <class T>
    void inlined(const std::optional<T>& part) {
        inlined(part, kListedFields);
    }
    template <class T, class Fields>
    void inlined(const std::optional<T>& part, Fields fields) {
        // The part's fields are visited with this same Writer, so they land among the enclosing
        // record's bullets or sections in whichever pass is running.
        if (part) fields(*this, *part);
    }
    template <class T>
    void numbered(std::string_view title, std::string_view itemTitle, const std::vector<T>& items) {
        if (!sections) return;
        // The list's heading sits one level below the current one, and each item two levels below.
        b.append(static_cast<std::size_t>(level + 1), '#').append(" ").append(title).push_back('\n');
        // An empty list still gets its heading, followed by a "Status: none" bullet and a blank
        // line.
        if (items.empty()) {
            inlineBullet(b, "Status", "none");
            b.push_back('\n');
        }
        int number = 0;
        for (const T& item : items) {
            // Items are numbered from 1, e.g. with itemTitle "Finding" the titles are "Finding 1",
            // "Finding 2".
            writeSection(b, level + 2, std::string(itemTitle) + " " + std::to_string(++number), item, kListedFields);
        }
    }
    template <class T>
    void items(std::string_view label, const std::vector<T>& items);
};

// Whether every text of a record is blank.
struct BlankCheck {
    // Starts true, so an item with no string fields counts as blank.
    bool blank = true;
    template <class... Options>
    void operator()(std::string_view, const std::string& member, Options...) {
        // Only string members are accepted here, so every item type passed to Writer::items must
        // list only string fields.
        blank = blank && isBlank(member);
    }
};

// An item's first field opens its line even when blank; the rest go below.
struct ItemWriter {
    Writer& w;
    bool first = true;
    template <class... Options>
    void operator()(std::string_view label, const std::string& member, Options... options) {
        // Later fields go through a bullet-pass Writer two levels deeper, so Access and Form
        // options still apply to them.
        if (!first) {
            Writer{w.b, w.level, false, w.indent + 2}(label, member, options...);
            return;
        }
        first = false;
        // At indent 0 the first field opens as "  - Label: value", written even when it is empty.
        w.b.append(static_cast<std::size_t>(w.indent + 1) * 2, ' ').append("- ").append(label).append(": ");
        w.b.append(markdownInline(member)).push_back('\n');
    }
};

template <class T>
void Writer::items(std::string_view label, const std::vector<T>& items) {
    // Nothing is written in the sections pass or for an empty list; the collection header appears
    // only when there are items.
    if (sections || items.empty()) return;
    appendMarkdownIndentedCollectionHeader(b, indent, label);
    for (const T& item : items) {
        BlankCheck check;
        markdownFields(check, item);
        // An item whose string fields are all blank is dropped without a trace.
        if (check.blank) continue;
        ItemWriter writer{*this};
        markdownFields(writer, item);
    }
}

// The heading, the record's bullets, its sections, an empty line.
template <class T, class Fields>
void writeSection(std::string& b, int level, std::string_view title, const T& record, Fields fields) {
    // Unlike the record's head, no blank line separates a section's heading, bullets and
    // subsections; one blank line closes the section.
    b.append(static_cast<std::size_t>(level), '#').append(" ").append(title).push_back('\n');
    Writer bullets{b, level, false};
    fields(bullets, record);
    Writer sections{b, level, true};
    fields(sections, record);
    b.push_back('\n');
}
}  // namespace

Status appendAuditRecordMarkdown(std::string_view auditLogPath, const AuditRecord& record) {
    // The header is rendered on every append, even when the file already has one and it goes
    // unused.
    const std::string header = renderAuditLogHeader(record);
    const std::string body = renderAuditRecordMarkdown(record);
    return appendMarkdownLogRecord(auditLogPath, header, body);
}

std::string renderAuditLogHeader(const AuditRecord& record) {
    std::string b(kAuditLogTitle);
    b.append("\n\n");
    inlineBullet(b, "Format", kAuditLogFormat);
    inlineBullet(b, "Session", record.SessionID);
    inlineBullet(b, "Session Log", record.SessionLogPath);
    // Trimmed so the appender alone decides what separates the header from the first record.
    return trimmed(b);
}

std::string renderAuditRecordMarkdown(const AuditRecord& record) {
    // The head's bullets stand apart from the heading and the sections.
    std::string b(kAuditJudgmentHeading);
    // A blank line follows the heading, and another the head's bullets, which writeSection does
    // not do.
    b.append("\n\n");
    Writer bullets{b, kRecordHeadingLevel, false};
    markdownFields(bullets, record);
    b.push_back('\n');
    Writer sections{b, kRecordHeadingLevel, true};
    markdownFields(sections, record);
    // Whatever the passes leave at the end, the text ends in exactly one line feed.
    return markdownTrimmedWithLineFeed(b);
}

}  // namespace tarnwell
