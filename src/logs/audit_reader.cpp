#include "logs/audit_reader.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "logs/judgment_values.h"
#include "logs/lesson_scores.h"
#include "markdown/fields.h"
#include "markdown/reader.h"
#include "markdown/writer.h"
#include "os/fs.h"

namespace tarnwell {

namespace {

using markdown::Access;
using markdown::Form;

bool judgmentMarkdownPayloadEmpty(const Judgment& j);

// The record's sections; a numbered item's heading is one level below, its
// own sections two.
constexpr int kSectionLevel = 3;

constexpr auto kListedFields = [](auto& v, auto& record) { markdownFields(v, record); };

template <class M>
constexpr bool kIsList = false;
template <class T>
constexpr bool kIsList<std::vector<T>> = true;

// The listed text equal to the text (a view that outlives the text), or
// empty text when none is.
std::string_view listed(const std::vector<std::string_view>& texts, std::string_view text) {
    for (std::string_view t : texts) {
        if (t == text) return t;
    }
    return {};
}

// Where the form's headings lead and which labels name a list, gathered once
// from the field lists.
struct FormIndex {
    std::vector<std::string_view> sections;
    struct Numbered {
        std::string_view title;
        std::string_view itemTitle;
        std::vector<std::string_view> itemSections;
    };
    std::vector<Numbered> numbered;
    std::vector<std::string_view> lists;
};

// Walks the field lists over empty records.
struct Indexer {
    FormIndex& index;
    int depth = 0;  // 0: the record's own list, with what is inlined in it
    std::optional<std::size_t> item;  // the numbered list whose item is walked

    template <class M, class... Options>
    void operator()(std::string_view label, M&, Options... options) {
        if (kIsList<M> && markdown::optionOf(Form::Inline, options...) != Form::ListOrBullets) {
            index.lists.push_back(label);
        }
    }
    template <class T>
    void section(std::string_view title, std::optional<T>&) {
        T part;
        section(title, part, kListedFields);
    }
    template <class T, class Fields>
    void section(std::string_view title, T& part, Fields fields) {
        if (depth == 0) index.sections.push_back(title);
        if (depth == 1 && item) index.numbered[*item].itemSections.push_back(title);
        Indexer inner{index, depth + 1, item};
        fields(inner, part);
    }
    template <class T>
    void inlined(std::optional<T>& part) {
        inlined(part, kListedFields);
    }
    template <class T, class Fields>
    void inlined(std::optional<T>&, Fields fields) {
        T part;
        fields(*this, part);
    }
    template <class T>
    void numbered(std::string_view title, std::string_view itemTitle, std::vector<T>&) {
        index.numbered.push_back({title, itemTitle, {}});
        T item;
        Indexer inner{index, depth + 1, index.numbered.size() - 1};
        markdownFields(inner, item);
    }
    template <class T>
    void items(std::string_view label, std::vector<T>&) {
        index.lists.push_back(label);
        T entry;
        Indexer inner{index, depth + 1, item};
        markdownFields(inner, entry);
    }
};

const FormIndex& auditForm() {
    static const FormIndex index = [] {
        FormIndex built;
        Indexer indexer{built, 0, std::nullopt};
        AuditRecord probe;
        markdownFields(indexer, probe);
        return built;
    }();
    return index;
}

struct FirstLabel {
    std::string_view label;
    template <class M, class... Options>
    void operator()(std::string_view l, M&, Options...) {
        if (label.empty()) label = l;
    }
};

// The first label of a record's field list: the one that opens an item.
template <class T>
std::string_view firstLabel() {
    static const std::string_view label = [] {
        FirstLabel first;
        T probe;
        markdownFields(first, probe);
        return first.label;
    }();
    return label;
}

// Where the walk stands: the sections (and the numbered item) from the
// record down; none is the record's head.
struct Step {
    std::string_view title;
    std::optional<std::size_t> item;
};
struct Position {
    std::vector<Step> path;
    std::optional<std::size_t> entry;  // the item of an item list opened last
    std::string listLabel;             // the list the next nested items go to
};

std::string readAs(std::string_view value, ReadAs how) {
    switch (how) {
        case ReadAs::AsWritten: break;
        case ReadAs::Path: return canonicalMachineReadablePathValue(value);
        case ReadAs::SessionID: return canonicalSessionIdentifierValue(value);
        case ReadAs::Asset: return canonicalMachineReadableAssetValue(value);
        case ReadAs::LessonReference: return normalizeRefinesExistingLesson(value);
    }
    return std::string(value);
}

// A labelled bullet's value into the member; false when it takes none.
bool readValue(std::string& member, std::string_view value, Form, ReadAs how) {
    member = readAs(value, how);
    return true;
}
bool readValue(bool& member, std::string_view value, Form, ReadAs) {
    member = markdownBoolValue(value);
    return true;
}
bool readValue(std::optional<bool>& member, std::string_view value, Form, ReadAs) {
    member = markdownBoolValue(value);
    return true;
}
bool readValue(std::int64_t& member, std::string_view value, Form, ReadAs) {
    member = markdownIntValue(value);
    return true;
}
bool readValue(std::optional<std::int64_t>& member, std::string_view value, Form form, ReadAs) {
    member = form == Form::Percent ? parseMarkdownPercentValue(value) : markdownWholeDecimal(trimSpace(value));
    return true;
}
bool readValue(std::vector<std::string>& member, std::string_view value, Form form, ReadAs how) {
    if (form != Form::ListOrBullets) return false;
    member.push_back(readAs(value, how));
    return true;
}
template <class T>
bool readValue(std::vector<T>&, std::string_view, Form, ReadAs) {
    return false;
}

// A nested list item into the list; false when it is no list or the item
// says nothing.
bool readItem(std::vector<std::string>& member, std::string_view value, ReadAs how) {
    member.push_back(readAs(value, how));
    return true;
}
template <class T>
bool readItem(std::vector<T>& member, std::string_view value, ReadAs) {
    T item;
    if (!readMarkdownItem(value, item)) return false;
    member.push_back(std::move(item));
    return true;
}
template <class M>
bool readItem(M&, std::string_view, ReadAs) {
    return false;
}

enum class Op {
    Open,      // a heading: attach what it opens
    Bullet,    // a labelled bullet with a value
    ListItem,  // a nested item of the open list
};

// Walks the record's field lists along the position's path and hands the
// bullet to the fields where the path ends. A part on the way is attached
// when a heading or a labelled bullet reaches it, whatever the label; a list
// item attaches only what takes it.
struct Router {
    Position& at;
    Op op;
    const MarkdownBullet* bullet = nullptr;
    std::size_t depth = 0;
    bool took = false;
    bool keepsList = false;  // the bullet belonged to an item list

    bool atTarget() const { return depth == at.path.size(); }
    bool leadsTo(std::string_view title) const { return depth < at.path.size() && at.path[depth].title == title; }

    template <class M, class... Options>
    void operator()(std::string_view label, M& member, Options... options) {
        if (!atTarget() || markdown::optionOf(Access::ReadWrite, options...) == Access::WriteOnly) return;
        const ReadAs how = markdown::optionOf(ReadAs::AsWritten, options...);
        if (op == Op::Bullet && bullet->Label == label) {
            took = readValue(member, bullet->Value, markdown::optionOf(Form::Inline, options...), how) || took;
        } else if (op == Op::ListItem && at.listLabel == label) {
            took = readItem(member, bullet->Value, how) || took;
        }
    }
    template <class T>
    void section(std::string_view title, std::optional<T>& part) {
        if (!leadsTo(title)) return;
        const bool had = part.has_value();
        if (!had) part.emplace();
        const bool tookBefore = std::exchange(took, false);
        descend(*part, kListedFields);
        if (op != Op::ListItem) took = true;
        if (!had && !took) part.reset();
        took = took || tookBefore;
    }
    template <class T, class Fields>
    void section(std::string_view title, T& part, Fields fields) {
        if (leadsTo(title)) descend(part, fields);
    }
    template <class T>
    void inlined(std::optional<T>& part) {
        inlined(part, kListedFields);
    }
    template <class T, class Fields>
    void inlined(std::optional<T>& part, Fields fields) {
        const bool had = part.has_value();
        if (!had) part.emplace();
        const bool tookBefore = std::exchange(took, false);
        fields(*this, *part);
        if (!had && !took) part.reset();
        took = took || tookBefore;
    }
    template <class T>
    void numbered(std::string_view title, std::string_view, std::vector<T>& items) {
        if (!leadsTo(title)) return;
        Step& step = at.path[depth];
        if (op == Op::Open && depth + 1 == at.path.size() && !step.item) {
            items.emplace_back();
            step.item = items.size() - 1;
            took = true;
        } else if (step.item && *step.item < items.size()) {
            descend(items[*step.item], kListedFields);
        }
    }
    // An item's first label opens an item; its other labels, nested at
    // least two levels, go to the item opened last.
    template <class T>
    void items(std::string_view, std::vector<T>& items) {
        if (!atTarget() || op != Op::Bullet) return;
        if (bullet->Label == firstLabel<T>()) {
            items.emplace_back();
            at.entry = items.size() - 1;
        } else if (!at.entry || *at.entry >= items.size() || bullet->Level < 2) {
            return;
        }
        Position here;
        Router inner{here, Op::Bullet, bullet};
        markdownFields(inner, items[*at.entry]);
        took = took || inner.took;
        keepsList = true;
    }

    template <class T, class Fields>
    void descend(T& part, Fields fields) {
        ++depth;
        fields(*this, part);
        --depth;
    }
};

Router route(AuditRecord& record, Position& at, Op op, const MarkdownBullet* bullet = nullptr) {
    Router router{at, op, bullet};
    markdownFields(router, record);
    return router;
}

// A heading of the record's sections' level or above opens the section of
// that title, or the record's head when there is none; a numbered item's
// heading opens a new item, wherever it stands; a heading of an item's
// sections opens that section of the item opened last (of none, its bullets
// are dropped). Other headings change nothing.
void openHeading(AuditRecord& record, Position& at, const MarkdownHeadingLine& heading) {
    const FormIndex& form = auditForm();
    if (heading.Level >= 1 && heading.Level <= kSectionLevel) {
        at = Position{};
        if (std::string_view title = listed(form.sections, heading.Text); !title.empty()) at.path = {Step{title, {}}};
        return;
    }
    for (const FormIndex::Numbered& list : form.numbered) {
        const std::string_view itemSection = listed(list.itemSections, heading.Text);
        if (heading.Level == kSectionLevel + 1 && heading.Text.starts_with(list.itemTitle)) {
            at.path = {Step{list.title, {}}};
        } else if (heading.Level == kSectionLevel + 2 && !itemSection.empty()) {
            std::optional<std::size_t> item;
            if (!at.path.empty() && at.path.front().title == list.title) item = at.path.front().item;
            at.path = {Step{list.title, item}, Step{itemSection, {}}};
        } else {
            continue;
        }
        at.listLabel.clear();
        route(record, at, Op::Open);
        return;
    }
}

bool qualifiesAsCandidate(const AuditRecord& record, std::string_view sessionID) {
    return record.EntryType == kAuditJudgmentEntryType && record.Judgment &&
           auditRecordMatchesSession(record, sessionID);
}

// The last block that qualifies. Blocks are read from the end: each block is
// read on its own, so the first that qualifies from there is the last one.
template <class Qualifies>
std::optional<AuditRecord> latestRecord(std::string_view text, Qualifies qualifies) {
    std::vector<std::string_view> blocks = splitMarkdownBlockViews(text, kAuditJudgmentHeading);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        AuditRecord record = parseAuditMarkdownRecordBlock(*it);
        if (qualifies(record)) return record;
    }
    return std::nullopt;
}

Result<std::optional<AuditRecord>> loadAuditMarkdownRecord(std::string_view auditLogPath, std::string_view sessionID,
                                                           const AuditRecordFilter& reloadable) {
    auto text = fs::readFile(auditLogPath);
    if (!text && fs::isNotExist(text.error())) return std::optional<AuditRecord>{};
    TW_TRY(text);
    return parseLatestAuditMarkdownRecord(*text, sessionID, reloadable);
}

// Drops an empty host follow-up, then a judgment that carries nothing.
void finalizeAuditMarkdownRecord(AuditRecord& record) {
    if (!record.Judgment) return;
    if (record.Judgment->HostFollowUp && hostFollowUpEmpty(record.Judgment->HostFollowUp)) {
        record.Judgment->HostFollowUp.reset();
    }
    if (judgmentMarkdownPayloadEmpty(*record.Judgment)) record.Judgment.reset();
}

bool judgmentMarkdownPayloadEmpty(const Judgment& j) {
    for (const std::string* text : {&j.SessionID, &j.RootTurnID, &j.Disposition, &j.Summary,
                                    &j.PlainLanguageReason, &j.RawPayload, &j.TS}) {
        if (!isBlank(*text)) return false;
    }
    return !j.SemanticEvaluation && !j.ReviewedEvidenceScope && !j.AssetEvolution && !j.HostFollowUp &&
           !j.Telemetry && j.PotentialLessons.empty();
}
}  // namespace

Result<std::optional<Judgment>> loadAuditMarkdownJudgment(std::string_view auditLogPath, std::string_view sessionID,
                                                          const AuditRecordFilter& reloadable) {
    auto record = loadAuditMarkdownRecord(auditLogPath, sessionID, reloadable);
    TW_TRY(record);
    if (!*record) return std::optional<Judgment>{};
    return std::move((*record)->Judgment);
}

std::optional<AuditRecord> parseLatestAuditMarkdownCandidateRecord(std::string_view text, std::string_view sessionID) {
    return latestRecord(text, [&](const AuditRecord& r) { return qualifiesAsCandidate(r, sessionID); });
}

std::optional<AuditRecord> parseLatestAuditMarkdownRecord(std::string_view text, std::string_view sessionID,
                                                          const AuditRecordFilter& reloadable) {
    return latestRecord(text, [&](const AuditRecord& r) { return qualifiesAsCandidate(r, sessionID) && reloadable(r); });
}

AuditRecord parseAuditMarkdownRecordBlock(std::string_view block) {
    AuditRecord record;
    record.EntryType = std::string(kAuditJudgmentEntryType);
    record.Judgment.emplace();
    Position at;
    const std::vector<std::string_view> lines = splitMarkdownLines(block);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto heading = markdownHeading(lines[i])) {
            openHeading(record, at, *heading);
            continue;
        }
        auto bullet = parseMarkdownBulletAt(lines, i);
        if (!bullet) continue;
        // A fenced value may hold a record heading; kept as it is, it would
        // open a record of its own wherever the judgment's text is written.
        defuseMarkdownRecordHeadings(bullet->Value);
        if (bullet->Label.empty()) {
            if (!at.listLabel.empty() && !isBlank(bullet->Value)) route(record, at, Op::ListItem, &*bullet);
            continue;
        }
        if (bullet->Value.empty()) {
            at.listLabel = bullet->Label;
            continue;
        }
        // A bullet with a value ends the open list, unless its label names a
        // list of the form (of any section) or it belonged to an item list.
        if (!route(record, at, Op::Bullet, &*bullet).keepsList && listed(auditForm().lists, bullet->Label).empty()) {
            at.listLabel.clear();
        }
    }
    finalizeAuditMarkdownRecord(record);
    return record;
}

bool auditRecordMatchesSession(const AuditRecord& record, std::string_view sessionID) {
    const std::string recordSession = canonicalSessionIdentifierValue(record.SessionID);
    const std::string judgmentSession =
        record.Judgment ? canonicalSessionIdentifierValue(record.Judgment->SessionID) : std::string();
    if (!recordSession.empty() && recordSession != sessionID) return false;
    if (!judgmentSession.empty()) return judgmentSession == sessionID;
    return true;
}

}  // namespace tarnwell
