// Fuzz target: the hook event reader. Any bytes on standard input give an
// event or an error, never a crash; an event agrees with the plain JSON
// reader, the writer's text of it reads back as the same value, its hook
// capture keeps exactly the cut values, and a warning about it stays one line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "evidence/hook_values.h"
#include "fuzz_check.h"
#include "json/reader.h"
#include "shell/entry.h"
#include "model/response.h"
#include "value_checks.h"

namespace {

using namespace tarnwell;
using tarnwell::fuzzing::checkBoundedValue;
using tarnwell::fuzzing::checkWriterRoundTrip;

// The warning line about the event: one line, whatever its name, session id
// and error text hold.
void checkWarningLine(const hookEvent& event, std::string_view errorText) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* err = open_memstream(&buffer, &size);
    FUZZ_CHECK(err != nullptr, "open_memstream");
    Error error;
    error.message = std::string(errorText);
    logWarning(err, &event, error);
    std::fclose(err);
    const std::string line(buffer, size);
    std::free(buffer);
    FUZZ_CHECK(!line.empty() && line.back() == '\n', line);
    const std::string_view body(line.data(), line.size() - 1);
    FUZZ_CHECK(body.find_first_of("\n\r\v\f") == std::string_view::npos, line);
    FUZZ_CHECK(body.find("\xC2\x85") == std::string_view::npos, line);
    FUZZ_CHECK(body.find("\xE2\x80\xA8") == std::string_view::npos, line);
    FUZZ_CHECK(body.find("\xE2\x80\xA9") == std::string_view::npos, line);
    FUZZ_CHECK(body.starts_with(warningContext(nullptr)), line);
}

// The response built from the event's texts reads back with those texts.
void checkResponseRoundTrip(const hookEvent& event) {
    const std::string reason = stringValue(event, "prompt");
    const std::string encoded = encodeHookResponse(blockStopResponse(reason));
    fuzzing::checkWriterText(encoded);
    auto back = json::parseJson(encoded);
    FUZZ_CHECK(back.has_value() && back->isObject(), encoded);
    const json::Value* specific = back->find("hookSpecificOutput");
    FUZZ_CHECK(specific != nullptr && back->find("continue") == nullptr, encoded);
    const json::Value* readReason = specific->find("reason");
    if (reason.empty()) {
        FUZZ_CHECK(readReason == nullptr, encoded);
    } else {
        FUZZ_CHECK(readReason != nullptr && readReason->isString() && readReason->string == reason, encoded);
    }

    const std::string message = stringValue(event, "session_id");
    const std::string withMessage = encodeHookResponse(continueResponseWithSystemMessage(message));
    auto backMessage = json::parseJson(withMessage);
    FUZZ_CHECK(backMessage.has_value(), withMessage);
    const json::Value* readMessage = backMessage->find("systemMessage");
    if (isBlank(message)) {
        FUZZ_CHECK(readMessage == nullptr, withMessage);
    } else {
        FUZZ_CHECK(readMessage != nullptr && readMessage->string == trimmed(message), withMessage);
    }
}

// A cut value of the capture: the event's value cut by the rules when the
// event's name takes it, else nothing.
void checkCapturedValue(const hookEvent& event, std::string_view key, bool taken, const json::Value& captured) {
    const json::Value* value = hookValue(event, key);
    if (taken && value != nullptr) {
        checkBoundedValue(*value, captured, 0);
    } else {
        FUZZ_CHECK(captured.isNull(), key);
    }
}

void checkCapture(const hookEvent& event) {
    const debugHookCapture capture = buildDebugHookCapture(event);
    const std::string& name = capture.HookEventName;
    FUZZ_CHECK(name == hookString(event, "hook_event_name"), name);
    const bool toolEvent = name == "PreToolUse" || name == "PostToolUse";
    checkCapturedValue(event, "tool_input", toolEvent, capture.ToolInput);
    checkCapturedValue(event, "tool_response", name == "PostToolUse", capture.ToolResponse);
    FUZZ_CHECK(capture.Prompt == boundedDebugString(name == "UserPromptSubmit" ? hookString(event, "prompt") : ""),
               capture.Prompt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Result<hookEvent> event = decodeEvent(input);

    // The reader is the plain JSON reader plus its two empty forms.
    if (isBlank(input)) {
        FUZZ_CHECK(event.has_value() && event->isObject() && event->object.empty(), input);
    } else {
        auto doc = json::parseJson(input);
        if (!doc) {
            FUZZ_CHECK(!event.has_value(), input);
        } else if (doc->isNull()) {
            FUZZ_CHECK(event.has_value() && event->isObject() && event->object.empty(), input);
        } else if (doc->isObject()) {
            FUZZ_CHECK(event.has_value() && *event == *doc, input);
        } else {
            FUZZ_CHECK(!event.has_value(), input);
        }
    }

    if (!event) {
        checkWarningLine(json::Value::makeObject(), event.error().message);
        return 0;
    }
    FUZZ_CHECK(event->isObject(), input);
    checkWriterRoundTrip(*event);
    checkCapture(*event);
    checkWarningLine(*event, stringValue(*event, "cwd"));
    checkResponseRoundTrip(*event);
    return 0;
}
