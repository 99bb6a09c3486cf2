// Fuzz target: the hook event reader. Any bytes on standard input give an
// event or an error, never a crash; an event agrees with the plain JSON
// reader key by key, the writer's text of the document reads back as the
// same value, its hook capture keeps exactly the cut values, and a warning
// about it stays one line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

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
void checkWarningLine(const HookEvent& event, std::string_view errorText) {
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
void checkResponseRoundTrip(const HookEvent& event) {
    const std::string reason = event.Prompt;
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

    const std::string message = event.SessionID;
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

// Each known key of the event holds what the plain reader finds under it:
// a text only a JSON string, a boolean only a JSON boolean, a value whole;
// the name's kind follows its word exactly, and the payload is the
// document cut by the rules.
void checkAgreesWithReader(const HookEvent& event, const json::Value& doc) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"session_id", &event.SessionID},   {"hook_event_name", &event.Name}, {"cwd", &event.CWD},
        {"transcript_path", &event.TranscriptPath}, {"timestamp", &event.Timestamp}, {"source", &event.Source},
        {"prompt", &event.Prompt},          {"tool_name", &event.ToolName},   {"tool_use_id", &event.ToolUseID},
        {"trigger", &event.Trigger},        {"agent_id", &event.AgentID},     {"agent_type", &event.AgentType},
    };
    for (const auto& [key, text] : texts) FUZZ_CHECK(*text == stringValue(doc, key), key);
    FUZZ_CHECK(event.StopHookActive == hookBool(doc, "stop_hook_active"), "stop_hook_active");
    const std::pair<const char*, const json::Value*> values[] = {
        {"tool_input", &event.ToolInput}, {"tool_response", &event.ToolResponse}, {"model", &event.Model}};
    for (const auto& [key, value] : values) {
        const json::Value* want = hookValue(doc, key);
        FUZZ_CHECK(want != nullptr ? *value == *want : value->isNull(), key);
    }
    const std::pair<const char*, HookEventName> names[] = {
        {"SessionStart", HookEventName::SessionStart}, {"UserPromptSubmit", HookEventName::UserPromptSubmit},
        {"PreToolUse", HookEventName::PreToolUse},     {"PostToolUse", HookEventName::PostToolUse},
        {"PreCompact", HookEventName::PreCompact},     {"SubagentStart", HookEventName::SubagentStart},
        {"SubagentStop", HookEventName::SubagentStop}, {"Stop", HookEventName::Stop},
    };
    HookEventName kind = HookEventName::Other;
    for (const auto& [word, name] : names) {
        if (event.Name == word) kind = name;
    }
    FUZZ_CHECK(event.Kind == kind, event.Name);
    FUZZ_CHECK(event.Payload == boundedDebugValue(doc), "payload");
}

// A cut value of the capture: the event's value cut by the rules when the
// event's name takes it, else nothing.
void checkCapturedValue(const json::Value& doc, std::string_view key, bool taken, const json::Value& captured) {
    const json::Value* value = hookValue(doc, key);
    if (taken && value != nullptr) {
        checkBoundedValue(*value, captured, 0);
    } else {
        FUZZ_CHECK(captured.isNull(), key);
    }
}

void checkCapture(const HookEvent& event, const json::Value& doc) {
    const HookCapture capture = buildDebugHookCapture(event);
    const std::string& name = capture.HookEventName;
    FUZZ_CHECK(name == hookString(doc, "hook_event_name"), name);
    const bool toolEvent = name == "PreToolUse" || name == "PostToolUse";
    checkCapturedValue(doc, "tool_input", toolEvent, capture.ToolInput);
    checkCapturedValue(doc, "tool_response", name == "PostToolUse", capture.ToolResponse);
    FUZZ_CHECK(capture.Prompt == boundedDebugString(name == "UserPromptSubmit" ? hookString(doc, "prompt") : ""),
               capture.Prompt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Result<HookEvent> event = decodeEvent(input);

    // The reader is the plain JSON reader plus its two empty forms.
    json::Value doc = json::Value::makeObject();
    if (!isBlank(input)) {
        auto parsed = json::parseJson(input);
        if (!parsed || !(parsed->isNull() || parsed->isObject())) {
            FUZZ_CHECK(!event.has_value(), input);
            checkWarningLine(HookEvent{}, event.error().message);
            return 0;
        }
        if (parsed->isObject()) doc = std::move(*parsed);
    }
    FUZZ_CHECK(event.has_value(), input);
    checkAgreesWithReader(*event, doc);
    checkWriterRoundTrip(doc);
    checkCapture(*event, doc);
    checkWarningLine(*event, event->CWD);
    checkResponseRoundTrip(*event);
    return 0;
}
