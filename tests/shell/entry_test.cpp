#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/dispatcher.h"
#include "shell/entry.h"
#include "model/response.h"

namespace tarnwell {
namespace {

TEST(Responses, TheFourShapes) {
    EXPECT_EQ(encodeHookResponse(continueResponse()), R"({"continue":true})");
    EXPECT_EQ(encodeHookResponse(continueResponseWithSystemMessage("  rebuild <now>  ")),
              R"({"continue":true,"systemMessage":"rebuild \u003cnow\u003e"})");
    EXPECT_EQ(encodeHookResponse(continueResponseWithSystemMessage(" \n ")), R"({"continue":true})");
    EXPECT_EQ(encodeHookResponse(blockStopResponse(" why ")),
              R"({"hookSpecificOutput":{"hookEventName":"Stop","decision":"block","reason":" why "}})");
    hookResponse context = continueResponse();
    context.HookSpecificOutput = hookSpecificOutput{"SubagentStart", "", "", "read the request", "", ""};
    EXPECT_EQ(encodeHookResponse(context),
              R"({"continue":true,"hookSpecificOutput":{"hookEventName":"SubagentStart","additionalContext":"read the request"}})");
    hookResponse empty;
    empty.HookSpecificOutput = hookSpecificOutput{};
    EXPECT_EQ(encodeHookResponse(empty), R"({"hookSpecificOutput":{"hookEventName":""}})");
}

TEST(Entry, WarningContext) {
    auto ev = [](std::vector<json::Member> m) { return json::Value::makeObject(std::move(m)); };
    using json::Value;
    EXPECT_EQ(warningContext(nullptr), "Veskari session logger");
    hookEvent both = ev({{"hook_event_name", Value::fromString("Stop")}, {"session_id", Value::fromString("s1")}});
    EXPECT_EQ(warningContext(&both), "Veskari session logger [Stop] session=s1");
    hookEvent nameOnly = ev({{"hook_event_name", Value::fromString("Stop")}});
    EXPECT_EQ(warningContext(&nameOnly), "Veskari session logger [Stop]");
    hookEvent idOnly = ev({{"session_id", Value::fromString("s1")}, {"hook_event_name", Value::fromNumber(5)}});
    EXPECT_EQ(warningContext(&idOnly), "Veskari session logger session=s1");
    hookEvent untrimmed = ev({{"hook_event_name", Value::fromString(" Stop ")}});
    EXPECT_EQ(warningContext(&untrimmed), "Veskari session logger [ Stop ]");
}

// Line breaks in the event's values or in the error text are written
// escaped, so one warning is always one line.
TEST(Entry, AWarningIsOneLine) {
    hookEvent event = json::Value::makeObject(
        {{"hook_event_name", json::Value::fromString("Stop")}, {"session_id", json::Value::fromString("s\n1")}});
    Error error = makeError("a\r\nb\vc\fd\xC2\x85" "e\xE2\x80\xA8" "f\xE2\x80\xA9" "g \xE2\x80\x94 h\tdone");
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* err = open_memstream(&buffer, &size);
    ASSERT_NE(err, nullptr);
    logWarning(err, &event, error);
    std::fclose(err);
    std::string written(buffer, size);
    std::free(buffer);
    EXPECT_EQ(written,
              "Veskari session logger [Stop] session=s\\n1 warning: "
              "a\\r\\nb\\vc\\fd\\u0085e\\u2028f\\u2029g \xE2\x80\x94 h\tdone\n");
}

// The event is read whole, however long: a cut-off text would fail to
// parse and leave a warning. Sizes on both sides of the reader's growth.
TEST(Entry, ReadsTheWholeEvent) {
    for (std::size_t padding : {std::size_t{0}, std::size_t{16300}, std::size_t{16384}, std::size_t{300000}}) {
        SCOPED_TRACE(padding);
        const std::string event = R"({"hook_event_name":"NoSuchHook","pad":")" + std::string(padding, 'x') + R"("})";
        std::FILE* in = std::tmpfile();
        ASSERT_NE(in, nullptr);
        std::fwrite(event.data(), 1, event.size(), in);
        std::rewind(in);
        char* outText = nullptr;
        char* errText = nullptr;
        std::size_t outSize = 0, errSize = 0;
        std::FILE* out = open_memstream(&outText, &outSize);
        std::FILE* err = open_memstream(&errText, &errSize);
        runHook(in, out, err);
        std::fclose(in);
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(std::string(outText, outSize), R"({"continue":true})");
        EXPECT_EQ(std::string(errText, errSize), "");
        std::free(outText);
        std::free(errText);
    }
}

TEST(Entry, EventAccessors) {
    auto event = decodeEvent(R"({"s":"true","b":true,"n":5,"o":{}})");
    ASSERT_TRUE(event);
    EXPECT_FALSE(boolValue(*event, "s"));
    EXPECT_TRUE(boolValue(*event, "b"));
    EXPECT_EQ(stringValue(*event, "n"), "");
    EXPECT_EQ(stringValue(*event, "o"), "");
    EXPECT_EQ(stringValue(*event, "missing"), "");
    EXPECT_EQ(stringValue(*event, "s"), "true");
}

TEST(SmokeMode, AcceptedValues) {
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {" On ", true}, {"YES", true}, {"true\n", true}, {"0", false}, {"", false}, {"enabled", false}};
    for (const Case& c : cases) {
        setenv("VESKARI_LOGGING_ONLY_SMOKE", c.value, 1);
        EXPECT_EQ(loggingOnlySmokeMode(), c.on) << c.value;
    }
    unsetenv("VESKARI_LOGGING_ONLY_SMOKE");
    EXPECT_FALSE(loggingOnlySmokeMode());
}

}  // namespace
}  // namespace tarnwell
