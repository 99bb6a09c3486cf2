#include "shell/entry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "base/text.h"
#include "evidence/transcript_lines.h"
#include "json/record_reader.h"
#include "shell/dispatcher.h"
#include "model/response.h"

namespace tarnwell {

namespace {

Result<HookEvent> readEvent(std::FILE* in) {
    // Read straight into the text, which doubles as it fills: no staging
    // buffer on the stack, whose pages (and those of every call made below
    // it) the process would fault in first.
    std::string input;
    std::size_t length = 0;
    for (;;) {
        if (length == input.size()) {
            input.resize_and_overwrite(std::max<std::size_t>(input.size() * 2, 16384),
                                       [](char*, std::size_t size) { return size; });
        }
        std::size_t n = std::fread(input.data() + length, 1, input.size() - length, in);
        length += n;
        if (length < input.size()) {
            if (std::ferror(in)) return fail(std::string("read standard input: ") + std::strerror(errno));
            break;
        }
    }
    input.resize(length);
    return decodeEvent(input);
}

// The text with every line break written escaped: a line feed as the two
// characters \ and n, likewise \r, \v and \f, and U+0085, U+2028 and U+2029
// as \u0085, \u2028 and \u2029.
std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            out.append("\\n");
        } else if (c == '\r') {
            out.append("\\r");
        } else if (c == '\v') {
            out.append("\\v");
        } else if (c == '\f') {
            out.append("\\f");
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\x85') {
            out.append("\\u0085");
            ++i;
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int writeResponse(std::FILE* out, const HookResponse& response) {
    // Encoding cannot fail: every text is written with replacement escapes.
    std::string bytes = encodeHookResponse(response);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fflush(out);
    return 0;
}

}  // namespace

Result<HookEvent> decodeEvent(std::string_view input) {
    HookEvent event;
    if (isBlank(input)) return event;
    const json::Document parsed(input);
    const auto& doc = parsed.root();
    TW_TRY(doc);
    using simdjson::dom::element_type;
    const element_type type = doc->type();
    if (type == element_type::NULL_VALUE) return event;
    if (type != element_type::OBJECT) {
        return fail(std::string("invalid hook event: expected a JSON object, got ") +
                    (type == element_type::ARRAY    ? "an array"
                     : type == element_type::STRING ? "a string"
                     : type == element_type::BOOL   ? "a boolean"
                                                    : "a number"));
    }
    json::readLooseRecord(doc->get_object().value_unsafe(), event);
    event.Kind = hookEventNameOf(event.Name);
    // Cut straight from the document: what the cut leaves out of a large
    // value is never copied.
    event.Payload = boundedDebugElement(*doc);
    return event;
}

std::string warningContext(const HookEvent* event) {
    std::string context = "Veskari session logger";
    if (event == nullptr) return context;
    if (!event->Name.empty()) context += " [" + event->Name + "]";
    if (!event->SessionID.empty()) context += " session=" + event->SessionID;
    return context;
}

void logWarning(std::FILE* err, const HookEvent* event, const Error& error) {
    // A session id, a workspace path or an error text may hold a line break;
    // the warning still has to stay one line.
    std::string line = oneLine(warningContext(event) + " warning: " + error.message) + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

int runHook(std::FILE* in, std::FILE* out, std::FILE* err) {
    // The event, kept apart from the work on it, so that a warning about a
    // failed allocation can still name it.
    std::optional<HookEvent> event;
    try {
        auto read = readEvent(in);
        if (!read) {
            logWarning(err, nullptr, read.error());
            return writeResponse(out, continueResponse());
        }
        event = std::move(*read);
        HandledEvent handled = handleEvent(*event);
        if (handled.Err) logWarning(err, &*event, *handled.Err);
        return writeResponse(out, handled.Response);
    } catch (const std::bad_alloc&) {
        // Memory ran out part way. Every file the event changes is replaced
        // whole or appended to in one write, so nothing is left half
        // written; whatever the event had not saved yet is dropped. By now
        // the memory held by the work is given back, and the event ends as
        // an event that failed does: answered, with one warning line.
    }
    logWarning(err, event ? &*event : nullptr, makeError("out of memory: what the event had not saved was dropped"));
    return writeResponse(out, continueResponse());
}

}  // namespace tarnwell
