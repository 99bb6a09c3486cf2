/*
 * Turns one transcript line into an event: the line is parsed as JSON, its five top-level keys are
 * picked by exact then case-folded name, and only the listed types pass, with each type's payload
 * copied out under depth, item and key bounds. A line too large to parse is instead fed, piece by
 * piece, to four streaming string-field scans, whose results become an event marked oversized.
 * Views taken from a parsed line point into the parser's document, so an event must be built,
 * copying them into owned strings, before the same parser parses again. A "session.start" payload
 * also replaces the capture's runtime details, whether or not its event is kept.
 */
#include "evidence/transcript_records.h"
#include "evidence/transcript_lines.h"

#include <algorithm>
#include <array>
#include <new>

#include "base/text.h"
#include "base/utf8.h"
#include "evidence/hook_values.h"
#include "json/reader.h"
#include "json/writer.h"

namespace tarnwell {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Only these seven types survive decoding or the oversized path; every other type drops the line.
constexpr std::array<std::string_view, 7> kKeptTypes = {
    "session.start",         "user.message",          "assistant.message",      "assistant.turn_start",
    "assistant.turn_end",    "tool.execution_start",  "tool.execution_complete",
};

// An exact, case-sensitive byte match, so an empty type is never kept; a line with no readable
// type is dropped when decoded.
bool keptType(std::string_view type) {
    return std::find(kKeptTypes.begin(), kKeptTypes.end(), type) != kKeptTypes.end();
}

// An object's members as the untyped reader would keep them: sorted by key
// bytes, the last of each duplicate key winning.
using ElementMember = std::pair<std::string_view, element>;
using ElementMembers = std::vector<ElementMember>;

// Copies the pairs first because canonicalizeMembers sorts and removes duplicates in place;
// memberValue's binary search relies on that sorted, unique order.
ElementMembers canonicalMembers(simdjson::dom::object object) {
    ElementMembers members;
    members.reserve(object.size());
    for (simdjson::dom::key_value_pair field : object) members.emplace_back(field.key, field.value);
    json::canonicalizeMembers(members);
    return members;
}

// The readers of untyped objects, over element members: a stored null reads
// as absent, a value of another kind as empty.
std::optional<element> memberValue(const ElementMembers& members, std::string_view key) {
    // Binary search by byte order of keys; for members {"attachments","content"} and key "content"
    // it lands on the second pair, and an absent key stops on a different key or the end.
    auto it = std::lower_bound(members.begin(), members.end(), key,
                               [](const ElementMember& m, std::string_view k) { return m.first < k; });
    // A stored null is treated as absent, so every member reader below returns its empty result
    // for it.
    if (it == members.end() || it->first != key || it->second.type() == element_type::NULL_VALUE) return std::nullopt;
    return it->second;
}

// A view into the parsed document: valid until the parser parses again.
std::string_view memberString(const ElementMembers& members, std::string_view key) {
    std::optional<element> v = memberValue(members, key);
    if (!v || v->type() != element_type::STRING) return {};
    // value_unsafe is reached only after the type check above has confirmed a string.
    std::string_view s = v->get_string().value_unsafe();
    // A string that isBlank judges blank reads as absent, so whitespace-only content is never
    // reported.
    if (isBlank(s)) return {};
    return s;
}

std::optional<bool> memberBool(const ElementMembers& members, std::string_view key) {
    std::optional<element> v = memberValue(members, key);
    // A value of another kind, such as the string "true", leaves the flag unknown rather than
    // false.
    if (!v || v->type() != element_type::BOOL) return std::nullopt;
    return v->get_bool().value_unsafe();
}

json::Value memberBounded(const ElementMembers& members, std::string_view key) {
    std::optional<element> v = memberValue(members, key);
    if (!v) return {};
    // Bounding starts at depth 0 for a member's own value.
    return boundedDebugElement(*v, 0);
}

// The five top-level keys of a line, matched as the record reader matches
// keys: the exact key first, else the byte-smallest key equal ignoring case
// (for a repeated key its last value).
constexpr std::array<std::string_view, 5> kLineKeys = {"type", "id", "timestamp", "parentId", "data"};
enum LineKey { kType = 0, kID, kTimestamp, kParentID, kData };

struct LinePick {
    bool set = false;
    bool exact = false;
    std::string_view key;
    element value;
};

// Absent or null gives empty text; a string is taken as it stands, and any other kind, e.g. the
// number 42, becomes its compact JSON "42", passed through boundedDebugString.
std::string parentIDText(const std::optional<element>& parent) {
    if (!parent) return {};
    switch (parent->type()) {
        case element_type::NULL_VALUE: return {};
        case element_type::STRING: return std::string(parent->get_string().value_unsafe());
        default: return boundedDebugString(json::toCompactJson(json::fromElement(*parent)));
    }
}

// The whole runtime record is replaced, so with several "session.start" payloads the last one
// handled decides it.
void setRuntimeDebug(const ElementMembers& data, TranscriptCapture& capture) {
    TranscriptRuntimeContext rt;
    rt.Producer = memberString(data, "producer");
    rt.CopilotVersion = memberString(data, "copilotVersion");
    rt.VSCodeVersion = memberString(data, "vscodeVersion");
    capture.RuntimeDebug = std::move(rt);
}

// The first items of a user message's attachments.
std::vector<AttachmentMeta> buildDebugAttachmentMetadata(element value) {
    std::vector<AttachmentMeta> out;
    // A non-array attachments value gives no entries.
    if (value.type() != element_type::ARRAY) return out;
    const simdjson::dom::array items = value.get_array().value_unsafe();
    std::size_t n = 0;
    for (element item : items) {
        // Every item counts toward the bound, and an item that is neither object nor string still
        // adds an empty entry.
        if (n++ >= kBoundedArrayItems) break;
        AttachmentMeta meta;
        if (item.type() == element_type::OBJECT) {
            ElementMembers m = canonicalMembers(item.get_object().value_unsafe());
            meta.Type = memberString(m, "type");
            meta.Name = memberString(m, "name");
            meta.Path = memberString(m, "path");
            meta.URI = memberString(m, "uri");
            meta.MimeType = memberString(m, "mimeType");
            meta.Size = memberBounded(m, "size");
        } else if (item.type() == element_type::STRING) {
            // A bare string item is read as the attachment's name.
            meta.Name = boundedDebugString(item.get_string().value_unsafe());
        }
        out.push_back(std::move(meta));
    }
    return out;
}

// The first items of an assistant message's tool requests that are objects.
std::vector<ToolRequest> buildDebugToolRequests(element value) {
    std::vector<ToolRequest> out;
    if (value.type() != element_type::ARRAY) return out;
    const simdjson::dom::array items = value.get_array().value_unsafe();
    std::size_t n = 0;
    for (element item : items) {
        if (n++ >= kBoundedArrayItems) break;  // items that are not objects count too
        // Unlike attachments, an item that is not an object adds no entry, though it was counted
        // above.
        if (item.type() != element_type::OBJECT) continue;
        ElementMembers m = canonicalMembers(item.get_object().value_unsafe());
        ToolRequest req;
        req.ToolCallID = memberString(m, "toolCallId");
        req.Name = memberString(m, "name");
        req.Arguments = memberBounded(m, "arguments");
        req.Type = memberString(m, "type");
        out.push_back(std::move(req));
    }
    return out;
}

std::optional<TranscriptEventData> dataFromMembers(std::string_view type, const ElementMembers& m,
                                                   TranscriptCapture& capture) {
    // A data object with no members yields no payload at all, and for "session.start" leaves the
    // runtime details untouched.
    if (m.empty()) return std::nullopt;
    TranscriptEventData d;
    if (type == "session.start") {
        d.SessionID = memberString(m, "sessionId");
        d.StartTime = memberString(m, "startTime");
        d.Version = memberBounded(m, "version");
        setRuntimeDebug(m, capture);
    } else if (type == "user.message") {
        d.Content = boundedDebugString(memberString(m, "content"));
        if (std::optional<element> v = memberValue(m, "attachments")) d.Attachments = buildDebugAttachmentMetadata(*v);
    } else if (type == "assistant.turn_start" || type == "assistant.turn_end") {
        d.TurnID = memberString(m, "turnId");
    } else if (type == "assistant.message") {
        d.MessageID = memberString(m, "messageId");
        d.Content = boundedDebugString(memberString(m, "content"));
        d.ReasoningText = boundedDebugString(memberString(m, "reasoningText"));
        if (std::optional<element> v = memberValue(m, "toolRequests")) d.ToolRequests = buildDebugToolRequests(*v);
        // Other members whose key contains "reasoning" in any case are kept as diagnostics; only
        // the exact key "reasoningText" is skipped, so "ReasoningText" or "encryptedReasoning"
        // holding a non-blank string lands in DiagnosticReasoning.
        for (const ElementMember& member : m) {
            if (member.first == "reasoningText") continue;
            if (toLowerAscii(member.first).find("reasoning") == std::string::npos) continue;
            if (member.second.type() != element_type::STRING) continue;
            std::string_view text = member.second.get_string().value_unsafe();
            if (isBlank(text)) continue;
            d.DiagnosticReasoning.emplace(std::string(member.first), boundedDebugString(text));
        }
    } else if (type == "tool.execution_start") {
        d.ToolCallID = memberString(m, "toolCallId");
        d.ToolName = memberString(m, "toolName");
        d.Arguments = memberBounded(m, "arguments");
    } else if (type == "tool.execution_complete") {
        d.ToolCallID = memberString(m, "toolCallId");
        d.Success = memberBool(m, "success");
        d.Error = boundedDebugString(memberString(m, "error"));
        d.ResultSummary = memberBounded(m, "result");
    }
    return d;
}

// Payload of one event from its "data" object; for "session.start" it also
// replaces the capture's runtime details.
std::optional<TranscriptEventData> buildDebugTranscriptData(std::string_view type, element data,
                                                            TranscriptCapture& capture) {
    // Data that is not an object gives no payload.
    if (data.type() != element_type::OBJECT) return std::nullopt;
    return dataFromMembers(type, canonicalMembers(data.get_object().value_unsafe()), capture);
}

// False only for a key present with a non-null non-string value; absent or null leaves `out` empty
// and succeeds.
bool readLineString(const LinePick& pick, std::string_view& out) {
    if (!pick.set || pick.value.type() == element_type::NULL_VALUE) return true;
    if (pick.value.type() != element_type::STRING) return false;
    out = pick.value.get_string().value_unsafe();
    return true;
}

// Switching on length first means each key is compared with at most two names.
int exactLineKey(std::string_view key) {
    switch (key.size()) {
        case 2: return key == "id" ? kID : -1;
        case 4: return key == "type" ? kType : key == "data" ? kData : -1;
        case 8: return key == "parentId" ? kParentID : -1;
        case 9: return key == "timestamp" ? kTimestamp : -1;
        default: return -1;
    }
}

// The case-insensitive fallback, tried only when the key is not one of the exact names.
int foldedLineKey(std::string_view key) {
    for (std::size_t k = 0; k < kLineKeys.size(); ++k) {
        if (equalFold(key, kLineKeys[k])) return static_cast<int>(k);
    }
    return -1;
}

}  // namespace

std::optional<TranscriptLineView> decodeDebugTranscriptLine(simdjson::dom::parser& parser, std::string_view line,
                                                            bool padded) {
    // Surrounding space is trimmed; a blank line yields nothing without parsing.
    std::string_view text = trimSpace(line);
    if (text.empty()) return std::nullopt;
    // Parsed in place when the caller vouches for readable padding behind
    // the text; a line that fails goes through the reader's repairs.
    auto parsed = json::parseElement(parser, text, padded);
    // A line that fails to parse or whose top level is not an object yields nothing.
    if (!parsed || parsed->type() != element_type::OBJECT) return std::nullopt;

    // Indexed by LineKey, one pick per top-level key.
    std::array<LinePick, 5> picks{};
    const simdjson::dom::object object = parsed->get_object().value_unsafe();
    for (simdjson::dom::key_value_pair field : object) {
        if (int k = exactLineKey(field.key); k >= 0) {
            // An exact key always overwrites, so among exact duplicates the last one wins.
            picks[k] = LinePick{true, true, field.key, field.value};
        } else if (int f = foldedLineKey(field.key); f >= 0) {
            LinePick& p = picks[f];
            // A folded key is taken only while no exact one is set, and only when byte-smaller
            // than or equal to the current pick: "TYPE" beats "Type" in any order, since 'Y' is
            // below 'y', while a repeat of the same key replaces the earlier value because of the
            // equality.
            if (!p.exact && (!p.set || field.key <= p.key)) p = LinePick{true, false, field.key, field.value};
        }
    }

    TranscriptLineView h;
    // A type, id or timestamp that is present but neither string nor null rejects the whole line.
    if (!readLineString(picks[kType], h.Type) || !readLineString(picks[kID], h.ID) ||
        !readLineString(picks[kTimestamp], h.Timestamp)) {
        return std::nullopt;
    }
    const LinePick& data = picks[kData];
    // A null "data" counts as absent; any other non-object value rejects the line.
    if (data.set && data.value.type() != element_type::NULL_VALUE) {
        if (data.value.type() != element_type::OBJECT) return std::nullopt;
        h.Data = data.value;
    }
    // Checked after the field checks, so a line with a missing type also ends here, its type being
    // empty.
    if (!keptType(h.Type)) return std::nullopt;
    // The parent id is kept as an element of any kind, including null; parentIDText renders it
    // later.
    if (picks[kParentID].set) h.ParentID = picks[kParentID].value;
    return h;
}

// A null becomes an empty value; past kBoundedDepth a value is replaced by a fixed text naming its
// kind instead of being copied.
json::Value boundedDebugElement(element e, int depth) {
    const element_type t = e.type();
    if (t == element_type::NULL_VALUE) return {};
    if (depth >= kBoundedDepth) {
        switch (t) {
            case element_type::OBJECT: return json::Value::fromString(std::string(kDeepObjectText));
            case element_type::ARRAY: return json::Value::fromString(std::string(kDeepArrayText));
            case element_type::STRING: return json::Value::fromString(std::string(kDeepStringText));
            case element_type::BOOL: return json::Value::fromString(std::string(kDeepBoolText));
            default: return json::Value::fromString(std::string(kDeepNumberText));
        }
    }
    if (t == element_type::STRING) return json::Value::fromString(boundedDebugString(e.get_string().value_unsafe()));
    if (t == element_type::BOOL) return json::Value::fromBool(e.get_bool().value_unsafe());
    if (json::isNumberType(t)) return json::Value::fromNumber(json::elementNumber(e));
    if (t == element_type::ARRAY) {
        const simdjson::dom::array arr = e.get_array().value_unsafe();
        json::Value items = json::Value::makeArray();
        std::size_t n = 0;
        // Every item is counted but only the first kBoundedArrayItems are converted; with the
        // bound B and B+3 items the result is {"items": first B, "omitted_items": 3}.
        for (element item : arr) {
            if (n < kBoundedArrayItems) items.array.push_back(boundedDebugElement(item, depth + 1));
            ++n;
        }
        // Exactly kBoundedArrayItems items still return a plain array.
        if (n <= kBoundedArrayItems) return items;
        json::Value wrapper = json::Value::makeObject();
        wrapper.set("items", std::move(items));
        wrapper.set("omitted_items", json::Value::fromCount(static_cast<std::int64_t>(n - kBoundedArrayItems)));
        return wrapper;
    }
    // An object.
    ElementMembers members = canonicalMembers(e.get_object().value_unsafe());
    const std::size_t n = members.size();
    // Only the first kBoundedObjectKeys members in byte order of their keys are considered; the
    // rest are only counted.
    const std::size_t considered = std::min(n, kBoundedObjectKeys);
    std::vector<json::Member> kept;
    kept.reserve(considered + 1);
    for (std::size_t i = 0; i < considered; ++i) {
        json::Value cut = boundedDebugElement(members[i].second, depth + 1);
        // A member whose bounded value debugValuePresent rejects, such as a null, is dropped but
        // still uses one of the considered places.
        if (debugValuePresent(&cut)) kept.emplace_back(std::string(members[i].first), std::move(cut));
    }
    json::Value out;
    out.kind = json::Value::Kind::Object;
    out.object = std::move(kept);  // already in byte order with unique keys
    if (n > kBoundedObjectKeys) {
        // Members beyond the bound are reported by count under "_omitted_keys".
        out.set("_omitted_keys", json::Value::fromCount(static_cast<std::int64_t>(n - kBoundedObjectKeys)));
    }
    // An object left with no members and nothing omitted reads as an empty value.
    if (out.object.empty()) return {};
    return out;
}

// Every view is copied into an owned string, so the event outlives the parser's next parse;
// building the payload may also set runtime details.
TranscriptEvent buildDebugTranscriptEvent(const TranscriptLineView& line, TranscriptCapture& capture) {
    TranscriptEvent event;
    event.Type = std::string(line.Type);
    event.ID = std::string(line.ID);
    event.Timestamp = std::string(line.Timestamp);
    event.ParentID = parentIDText(line.ParentID);
    if (line.Data) event.Data = buildDebugTranscriptData(event.Type, *line.Data, capture);
    return event;
}

// For a line decoded only for its runtime details, e.g. before the cursor; as in dataFromMembers,
// an empty "data" object leaves the details alone. Decoding already ensured Data is an object.
void noteDebugTranscriptRuntime(const TranscriptLineView& line, TranscriptCapture& capture) {
    if (!line.Data || line.Type != "session.start") return;
    ElementMembers m = canonicalMembers(line.Data->get_object().value_unsafe());
    if (!m.empty()) setRuntimeDebug(m, capture);
}

// Decodes and builds in one step, with the same keep and reject rules.
std::optional<TranscriptEvent> parseDebugTranscriptEvent(simdjson::dom::parser& parser, std::string_view line,
                                                              TranscriptCapture& capture, bool padded) {
    std::optional<TranscriptLineView> view = decodeDebugTranscriptLine(parser, line, padded);
    if (!view) return std::nullopt;
    return buildDebugTranscriptEvent(*view, capture);
}

namespace {

// The four bytes JSON allows as whitespace between tokens.
bool scanSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// The needle is the field name between quotes, e.g. "id" becomes the four bytes "id" with its
// quotes, so a name is matched only as a whole quoted string.
StringFieldScan::StringFieldScan(std::string_view field) {
    needle_.reserve(field.size() + 2);
    needle_.push_back('"');
    needle_.append(field);
    needle_.push_back('"');
}

// A state machine run over pieces that may split the text anywhere: name, colon, opening quote,
// value, then closed or failed, with the stage, the name's last bytes and an open escape carried
// from one piece to the next.
void StringFieldScan::feed(std::string_view piece) {
    while (!piece.empty()) {
        switch (stage_) {
            case Stage::Name: {
                // Only the first occurrence of the name counts, wherever it
                // stands: one begun in the pieces before comes first.
                const std::string_view needle = needle_;
                const std::size_t n = needle.size();
                std::size_t after = std::string_view::npos;  // where the name ends in the piece
                // The earliest start first: the most of the name in the bytes before.
                for (std::size_t k = std::min(tail_.size(), n - 1); k > 0; --k) {
                    if (piece.size() >= n - k && tail_.ends_with(needle.substr(0, k)) &&
                        piece.starts_with(needle.substr(k))) {
                        after = n - k;
                        break;
                    }
                }
                if (after == std::string_view::npos) {
                    // Otherwise the whole needle is searched inside this piece.
                    if (const std::size_t at = piece.find(needle_); at != std::string_view::npos) after = at + n;
                }
                if (after == std::string_view::npos) {
                    // Keeps only the last n-1 bytes seen, enough to hold any partial name but
                    // never a whole one, which would already have been found.
                    tail_.append(piece.substr(piece.size() > n - 1 ? piece.size() - (n - 1) : 0));
                    if (tail_.size() > n - 1) tail_.erase(0, tail_.size() - (n - 1));
                    return;
                }
                tail_.clear();
                // The rest of the piece after the name goes on to the next stage in the same loop.
                piece.remove_prefix(after);
                stage_ = Stage::Colon;
                break;
            }
            case Stage::Colon:
            case Stage::Quote: {
                while (!piece.empty() && scanSpace(piece.front())) piece.remove_prefix(1);
                if (piece.empty()) return;
                // Anything else after the name, or a value that is no
                // string, leaves the field empty: no later occurrence counts.
                if (piece.front() != (stage_ == Stage::Colon ? ':' : '"')) {
                    // Failed is final: later pieces are ignored and value() stays empty.
                    stage_ = Stage::Failed;
                    return;
                }
                piece.remove_prefix(1);
                if (stage_ == Stage::Colon) {
                    stage_ = Stage::Quote;
                } else {
                    // The opening quote is kept so that the collected bytes form a whole JSON
                    // string literal for value() to decode.
                    quoted_ = "\"";
                    stage_ = Stage::Value;
                }
                break;
            }
            case Stage::Value: {
                // The closing quote; the byte after a backslash is passed over.
                std::size_t i = 0;
                // A backslash that ended the last piece makes this piece's first byte an escaped
                // one, skipped here.
                if (escaped_) {
                    escaped_ = false;
                    i = 1;
                }
                while (i < piece.size() && piece[i] != '"') i += piece[i] == '\\' ? 2 : 1;
                // A trailing backslash steps i to one past the size; e.g. for a piece a, b,
                // backslash, i goes 0, 1, 2, 4, so the escape carries into the next piece.
                if (i > piece.size()) escaped_ = true;  // the piece ends right after a backslash
                // Takes up to and including the closing quote when found, else the whole piece.
                const std::size_t taken = std::min(i + 1, piece.size());
                try {
                    quoted_.append(piece.substr(0, taken));
                } catch (const std::bad_alloc&) {
                    // A value too large to hold reads as none.
                    std::string().swap(quoted_);
                    stage_ = Stage::Failed;
                    return;
                }
                // Only a closing quote inside the piece closes the value; bytes after it are
                // ignored.
                if (i < piece.size()) stage_ = Stage::Closed;
                return;
            }
            case Stage::Closed:
            case Stage::Failed: return;
        }
    }
}

std::string StringFieldScan::value() const {
    // A value not closed reads as empty, so an absent field, a non-string value and an empty
    // string all give the same result.
    if (stage_ != Stage::Closed) return {};
    try {
        // Decoding the literal turns escapes such as \n into their bytes; a literal that fails to
        // decode gives empty.
        auto decoded = json::parseJson(quoted_);
        if (!decoded || !decoded->isString()) return {};
        return std::move(decoded->string);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void UndecodedLineScan::feed(std::string_view piece) {
    // Each of the four scans sees every piece and keeps its own stage, so the fields may be found
    // in any order.
    for (StringFieldScan* scan : {&type_, &id_, &timestamp_, &parentID_}) scan->feed(piece);
}

UndecodedLineFields UndecodedLineScan::fields() const {
    // The values are given in the member order of UndecodedLineFields: type, id, timestamp, parent
    // id.
    return {type_.value(), id_.value(), timestamp_.value(), parentID_.value()};
}

std::optional<TranscriptEvent> buildOversizedDebugTranscriptEvent(std::string_view kept,
                                                                       std::int64_t observedBytes,
                                                                       std::int64_t maxBytes) {
    while (!kept.empty() && (kept.back() == '\r' || kept.back() == '\n')) kept.remove_suffix(1);
    // Line ends at the tail of the kept bytes are dropped before the scan, then the same rules as
    // for streamed fields apply.
    UndecodedLineScan scan;
    scan.feed(kept);
    return buildOversizedDebugTranscriptEvent(scan.fields(), observedBytes, maxBytes);
}

std::optional<TranscriptEvent> buildOversizedDebugTranscriptEvent(const UndecodedLineFields& fields,
                                                                       std::int64_t observedBytes,
                                                                       std::int64_t maxBytes) {
    // A readable type outside the kept list gives no event; an empty type still gives one, typed
    // "unknown", so an oversized line whose type could not be read is not lost.
    if (!fields.Type.empty() && !keptType(fields.Type)) return std::nullopt;
    TranscriptEvent event;
    event.Type = fields.Type.empty() ? "unknown" : fields.Type;
    event.ID = fields.ID;
    event.Timestamp = fields.Timestamp;
    event.ParentID = fields.ParentID;
    // The oversized record repeats the event's id and type beside the observed and allowed byte
    // counts, with fixed decision and reason texts.
    OversizedEvent o;
    o.EventID = event.ID;
    o.EventType = event.Type;
    o.ObservedBytes = observedBytes;
    o.MaxBytes = maxBytes;
    o.HandlingDecision = std::string(kOversizedHandlingDecision);
    o.Reason = std::string(kOversizedReason);
    event.Oversized = std::move(o);
    return event;
}

}  // namespace tarnwell
