/*
 * Runs one hook invocation from start to end: it reads all of standard input, decodes it as a JSON
 * object event, dispatches it, and writes the encoded response to standard output. Warnings go to
 * the error stream. A read or decode failure is still answered with a plain continue response, so
 * the host gets an answer on every path. The warning prefix names the event and session whenever
 * the event decoded.
 */
#include "runtime/entry.h"

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "json/reader.h"
#include "runtime/dispatcher.h"
#include "runtime/response.h"

namespace tarnwell {

namespace {

Result<hookEvent> readEvent(std::FILE* in) {
    std::string input;
    char buf[65536];
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, in);
        input.append(buf, n);
        // A short read means end of input or an error, and ferror tells the two apart; a full
        // buffer loops for more.
        if (n < sizeof buf) {
            if (std::ferror(in)) return fail(std::string("read standard input: ") + std::strerror(errno));
            break;
        }
    }
    return decodeEvent(input);
}

void logWarning(std::FILE* err, const hookEvent* event, const Error& error) {
    std::string line = warningContext(event) + " warning: " + error.message + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

int writeResponse(std::FILE* out, const hookResponse& response) {
    // Encoding cannot fail: every text is written with replacement escapes.
    std::string bytes = encodeHookResponse(response);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fflush(out);
    // The exit code is 0 on every path, including when warnings were logged.
    return 0;
}

}  // namespace

Result<hookEvent> decodeEvent(std::string_view input) {
    // Blank input, like a JSON null below, becomes an empty object, i.e. an event with no fields.
    if (isBlank(input)) return json::Value::makeObject();
    auto doc = json::parseJson(input);
    TW_TRY(doc);
    if (doc->isNull()) return json::Value::makeObject();
    if (!doc->isObject()) {
        // For example, the input "[1]" fails with "... expected a JSON object, got an array".
        return fail(std::string("invalid hook event: expected a JSON object, got ") +
                    (doc->isArray() ? "an array" : doc->isString() ? "a string" : doc->isBool() ? "a boolean" : "a number"));
    }
    return std::move(*doc);
}

std::string warningContext(const hookEvent* event) {
    std::string context = "Veskari session logger";
    if (event == nullptr) return context;
    // For example, name "Stop" and session "abc" give the label followed by " [Stop] session=abc";
    // either part is left out when it is empty.
    std::string name = stringValue(*event, "hook_event_name");
    if (!name.empty()) context += " [" + name + "]";
    std::string session = stringValue(*event, "session_id");
    if (!session.empty()) context += " session=" + session;
    return context;
}

int runHook(std::FILE* in, std::FILE* out, std::FILE* err) {
    auto event = readEvent(in);
    if (!event) {
        logWarning(err, nullptr, event.error());
        return writeResponse(out, continueResponse());
    }
    handledEvent handled = handleEvent(*event);
    // A handler error is only logged, and the handler's response is still written.
    if (handled.Err) logWarning(err, &*event, *handled.Err);
    return writeResponse(out, handled.Response);
}

}  // namespace tarnwell
