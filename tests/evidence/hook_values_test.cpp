/*
 * Tests the helpers that bound debug values before they are recorded. boundedDebugString caps text
 * at 4096 code points and appends a marker. The value cut, run both on a parsed json::Value and
 * directly on a simdjson element, keeps 24 array items and 40 object keys, records how many it
 * dropped, and replaces anything deeper than five levels with its kind name. compactDebugValueText
 * turns a value into one line of JSON or text under the same limit. The hook readers and
 * buildDebugHookCapture read only fields of the expected JSON type, and only the fields that
 * belong to an exact event name.
 */
#include <gtest/gtest.h>

#include "evidence/hook_values.h"
#include "evidence/transcript_lines.h"
#include "json/reader.h"
#include "json/writer.h"
#include "support/events.h"

namespace tarnwell {
namespace {

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.append(unit);
    return out;
}

// Appended after any cut text; expected outputs are the kept text followed by this marker.
const std::string kMarker = "... [truncated]";
// UTF-8 bytes of U+FFFD, which replaces invalid bytes only in text that was actually cut.
const std::string kFFFD = "\xEF\xBF\xBD";

// The limit counts code points, not bytes. For example, 4097 copies of "é" are 8194 bytes, and the
// cut keeps 4096 of them. "aé日😀" is four code points, so 1025 copies make 4100 code points, and
// the cut keeps 1024 copies (4096 code points). A leading 0xFF counts as one code point, so only
// 4095 of the following "a" characters fit.
TEST(TextLimit, CutsAtCodePointsAndReencodesOnlyTheCutText) {
    struct Case {
        const char* name;
        std::string in;
        std::string want;
    } cases[] = {
        {"4096 ASCII unchanged", repeat("a", 4096), repeat("a", 4096)},
        {"4097 ASCII cut", repeat("a", 4097), repeat("a", 4096) + kMarker},
        {"4096 two-byte characters unchanged", repeat("é", 4096), repeat("é", 4096)},
        {"4097 two-byte characters cut by code points", repeat("é", 4097), repeat("é", 4096) + kMarker},
        {"4097 four-byte characters", repeat("😀", 4097), repeat("😀", 4096) + kMarker},
        {"short text keeps a bad byte", "ab\xFF" "c", "ab\xFF" "c"},
        {"bad byte in the kept part becomes U+FFFD", "\xFF" + repeat("a", 4096), kFFFD + repeat("a", 4095) + kMarker},
        {"bad byte past the cut is dropped", repeat("a", 4096) + "\xFF", repeat("a", 4096) + kMarker},
        // An encoded surrogate is three bad bytes, so three code points.
        {"encoded surrogate counts per byte", repeat("a", 4094) + "\xED\xA0\x80", repeat("a", 4094) + kFFFD + kFFFD + kMarker},
        {"truncated sequence counts per byte", repeat("a", 4095) + "\xF0\x9F\x98" "x", repeat("a", 4095) + kFFFD + kMarker},
        {"multibyte text under the limit", repeat("日", 4000), repeat("日", 4000)},
        {"mixed widths past the limit", repeat("aé日😀", 1025), repeat("aé日😀", 1024) + kMarker},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boundedDebugString(c.in), c.want) << c.name;
    }
}

// One row of the bounding table; the same input goes through both the value path and the document
// path.
struct BoundedCase {
    const char* name;
    const char* in;
    const char* want;  // compact JSON of the cut value, "null" for nothing
};

// Produces "[0,1,...,n-1]", so the item count is the only thing that varies between inputs.
std::string wideArray(int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(i);
    return s + "]";
}

// Keys are zero-padded (k00, k01, ...) so that their sorted order matches their numeric order and
// the kept 40 are always k00 to k39.
std::string wideObject(int n) {
    std::string s = "{";
    for (int i = 0; i < n; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "k%02d", i);
        s += (i ? ",\"" : "\"") + std::string(key) + "\":" + std::to_string(i);
    }
    return s + "}";
}

// With an empty extra, the result has the same text as wideObject(n). Callers use it to build
// expected outputs and splice in the marker key.
std::string keptObject(int n, const std::string& extra) {
    std::string s = "{";
    for (int i = 0; i < n; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "k%02d", i);
        s += (i ? ",\"" : "\"") + std::string(key) + "\":" + std::to_string(i);
    }
    return s + extra + "}";
}

// The same table runs through the cut of an untyped value and the cut taken
// straight from a parsed document, which the transcript reader uses.
TEST(BoundedValue, CutsLongArraysWideObjectsAndDeepValues) {
    // Each pair sits just on either side of a limit: 24 against 25 items, and 40 against 41 keys.
    const std::string a24 = wideArray(24), a25 = wideArray(25);
    const std::string o40 = wideObject(40), o41 = wideObject(41);
    const std::string o40Kept = keptObject(40, "");
    // For 41 keys, k40 is dropped and "_omitted_keys":1 appears ahead of k00 in the compact
    // output.
    const std::string o41Kept = "{\"_omitted_keys\":1," + o40Kept.substr(1);
    const std::string a25Want = "{\"items\":" + a24 + ",\"omitted_items\":1}";
    const std::string nested25 = "[[[[" + a25 + "]]]]";
    // The input's own "_omitted_keys" sorts ahead of the k keys, so it takes one of the 40 kept
    // slots. That leaves k00 to k38 (39 keys), so k39 and k40 are omitted, and the count 2
    // replaces the input's "mine".
    const std::string ownKeyIn = "{\"_omitted_keys\":\"mine\"," + o41.substr(1);
    const std::string ownKeyWant = "{\"_omitted_keys\":2," + keptObject(39, "").substr(1);
    const BoundedCase cases[] = {
        {"24 items stay an array", a24.c_str(), a24.c_str()},
        {"25 items become the wrapper", a25.c_str(), a25Want.c_str()},
        {"empty array stays", "[]", "[]"},
        {"null item stays null in a list", "[null,1]", "[null,1]"},
        {"40 keys stay", o40.c_str(), o40Kept.c_str()},
        {"41 keys keep the first 40 and count the rest", o41.c_str(), o41Kept.c_str()},
        {"capital letters sort first", R"({"b":1,"B":2,"a":3})", R"({"B":2,"a":3,"b":1})"},
        {"absent values leave the object", R"({"a":null,"b":"  ","c":[],"d":{},"e":{"x":null}})", "null"},
        {"empty object inside a parent is dropped", R"({"keep":1,"gone":{"x":null}})", R"({"keep":1})"},
        {"zero and false are kept", R"({"n":0,"f":false})", R"({"f":false,"n":0})"},
        {"blank string kept inside an array", R"(["  "])", R"(["  "])"},
        {"string five arrays down becomes its kind", R"([[[[["deep"]]]]])", R"([[[[["string"]]]]])"},
        {"object five levels down becomes its kind", R"({"a":{"b":{"c":{"d":{"e":{"f":1}}}}}})",
         R"({"a":{"b":{"c":{"d":{"e":"object"}}}}})"},
        {"array, number and boolean five levels down", R"([[[[[[1],2,true]]]]])",
         R"([[[[["array","number","boolean"]]]]])"},
        {"the wrapper adds no level", nested25.c_str(),
         R"([[[[{"items":["number","number","number","number","number","number","number","number","number","number","number","number","number","number","number","number","number","number","number","number","number","number","number","number"],"omitted_items":1}]]]])"},
        {"input key _omitted_keys is overwritten", ownKeyIn.c_str(), ownKeyWant.c_str()},
        {"null is nothing", "null", "null"},
    };
    // One parser is reused across rows. Each parse result is consumed before the next parse, which
    // would replace the document it points into.
    simdjson::dom::parser parser;
    for (const BoundedCase& c : cases) {
        auto in = json::parseJson(c.in);
        ASSERT_TRUE(in) << c.name;
        EXPECT_EQ(json::toCompactJson(boundedDebugValue(*in)), c.want) << c.name;
        auto element = parser.parse(std::string_view(c.in));
        ASSERT_FALSE(element.error()) << c.name;
        // Both paths must give byte-identical compact JSON, so any change to the cut has to be
        // made on both.
        EXPECT_EQ(json::toCompactJson(boundedDebugElement(element.value())), c.want) << c.name << " (document)";
    }
}

// The string limit also applies to strings nested inside a bounded object: the 5000 characters
// shrink to 4096 plus the marker.
TEST(BoundedValue, LongStringsInsideAreCut) {
    auto in = json::parseJson("{\"s\":\"" + repeat("x", 5000) + "\"}");
    ASSERT_TRUE(in);
    json::Value out = boundedDebugValue(*in);
    ASSERT_NE(out.find("s"), nullptr);
    EXPECT_EQ(out.find("s")->string, repeat("x", 4096) + kMarker);
}

// The markers are counts the cut adds: whole numbers that keep their value
// as such (the writers give a count its digits however large it grows),
// whereas a number that came in stays a plain number.
TEST(BoundedValue, OmittedMarkersAreCounts) {
    // The input is built so that "a" loses 3 of its 27 items (24 kept), "o" loses 2 of its 42 keys
    // (40 kept), and "n" is an incoming 3 that must not be treated as a count.
    const std::string in = "{\"a\":" + wideArray(27) + ",\"n\":3,\"o\":" + wideObject(42) + "}";
    auto value = json::parseJson(in);
    ASSERT_TRUE(value);
    simdjson::dom::parser parser;
    auto element = parser.parse(in);
    ASSERT_FALSE(element.error());
    const std::pair<const char*, json::Value> cuts[] = {
        {"value", boundedDebugValue(*value)},
        {"document", boundedDebugElement(element.value())},
    };
    for (const auto& [name, cut] : cuts) {
        // find returns null for an absent key, so a missing wrapper fails the ASSERT below instead
        // of dereferencing null.
        const json::Value* items = cut.find("a") ? cut.find("a")->find("omitted_items") : nullptr;
        const json::Value* keys = cut.find("o") ? cut.find("o")->find("_omitted_keys") : nullptr;
        ASSERT_TRUE(items && keys) << name;
        EXPECT_EQ(items->count, 3) << name;
        EXPECT_EQ(keys->count, 2) << name;
        ASSERT_TRUE(cut.find("n")) << name;
        // An incoming number keeps an empty count, so the writers only print count digits for
        // markers added by the cut.
        EXPECT_EQ(cut.find("n")->count, std::nullopt) << name;
        // The count must serialize as the bare digits 3 followed directly by the brace, with no
        // decimal part.
        EXPECT_EQ(json::toCompactJson(cut).find("\"omitted_items\":3}") != std::string::npos, true) << name;
    }
}

TEST(CompactValueText, IsOneLineAtTheTextLimit) {
    struct Case {
        const char* in;
        std::string want;
    } cases[] = {
        {R"("a\nb")", "a b"},
        {R"("a\r\nb")", "a\r b"},
        {R"("  ")", ""},
        {"[]", ""},
        {"{}", ""},
        {"null", ""},
        {"false", "false"},
        {"0", "0"},
        {R"({"b":1,"a":"x<y"})", R"({"a":"x\u003cy","b":1})"},
        {R"({"id":12345678901234567890})", R"({"id":12345678901234567000})"},
    };
    for (const Case& c : cases) {
        auto v = json::parseJson(c.in);
        ASSERT_TRUE(v) << c.in;
        EXPECT_EQ(compactDebugValueText(*v), c.want) << c.in;
    }
    EXPECT_EQ(compactDebugValueText(nullptr), "");
    // JSON text is cut as text, possibly inside a token.
    auto big = json::parseJson("[\"" + repeat("y", 5000) + "\"]");
    ASSERT_TRUE(big);
    // The compact text is 2 + 5000 + 2 characters. The cut keeps '["' plus 4094 "y" characters
    // (4096 in all), so the closing quote and bracket are lost.
    EXPECT_EQ(compactDebugValueText(*big), "[\"" + repeat("y", 4094) + kMarker);
}

// hookString returns a string untouched, padding included, but gives "" for a blank string, a
// non-string value or a missing key. hookBool accepts only a JSON boolean, not the string "true".
// hookValue with a key list skips the missing key and returns "num", the first one that is
// present.
TEST(HookReaders, ReadOnlyTheKindAsked) {
    auto obj = json::parseJson(R"({"pad":"  x  ","blank":"   ","num":5,"t":true,"f":false,"s":"true","nul":null})");
    ASSERT_TRUE(obj);
    EXPECT_EQ(hookString(*obj, "pad"), "  x  ");
    EXPECT_EQ(hookString(*obj, "blank"), "");
    EXPECT_EQ(hookString(*obj, "num"), "");
    EXPECT_EQ(hookString(*obj, "missing"), "");
    EXPECT_EQ(hookBool(*obj, "t"), std::optional<bool>(true));
    EXPECT_EQ(hookBool(*obj, "f"), std::optional<bool>(false));
    EXPECT_EQ(hookBool(*obj, "s"), std::nullopt);
    EXPECT_EQ(hookValue(*obj, "nul"), nullptr);
    EXPECT_EQ(hookValue(&*obj, {"missing", "num"})->number, 5);
    EXPECT_EQ(sortedMapKeys(&*obj).front(), "blank");
    EXPECT_TRUE(sortedMapKeys(nullptr).empty());
}

// Fields beyond the common three are read only when the name matches exactly, so "stop" and "
// Stop" only keep the raw name and leave Kind unset. Each event reads only its own fields. A
// string "true" does not set StopHookActive. The prompt is cut, while the 5000-character tool name
// is not. tool_input {"a":null} bounds to nothing and leaves ToolInput at its default.
TEST(HookCapture, FillsTheFieldsOfItsEventNameOnly) {
    const std::string longPrompt = repeat("p", 5000);
    const std::string longTool = repeat("t", 5000);
    struct Case {
        std::string event;
        HookCapture want;
    };
    // Session id, working directory and transcript path are expected for every event, including
    // ones whose name is not recognised.
    HookCapture base;
    base.SessionID = "s1";
    base.CWD = "/ws";
    base.TranscriptPath = "/t.jsonl";

    // Copies base and applies the row's changes, so each expectation lists only what differs from
    // the common fields.
    auto with = [&](auto fill) {
        HookCapture c = base;
        fill(c);
        return c;
    };
    const std::string common = R"("session_id":"s1","cwd":"/ws","transcript_path":"/t.jsonl",)";
    const Case cases[] = {
        {"{" + common + R"("hook_event_name":"Stop","stop_hook_active":true,"agent_id":"a"})",
         with([](HookCapture& c) {
             c.HookEventName = "Stop";
             c.Kind = HookEventName::Stop;
             c.StopHookActive = true;
         })},
        {"{" + common + R"("hook_event_name":"stop","stop_hook_active":true})",
         with([](HookCapture& c) { c.HookEventName = "stop"; })},
        {"{" + common + R"("hook_event_name":" Stop","stop_hook_active":true})",
         with([](HookCapture& c) { c.HookEventName = " Stop"; })},
        {"{" + common + R"("hook_event_name":"Stop","stop_hook_active":"true"})",
         with([](HookCapture& c) {
             c.HookEventName = "Stop";
             c.Kind = HookEventName::Stop;
         })},
        {"{" + common + R"("hook_event_name":"SubagentStart","agent_id":"a1","agent_type":"Explore","stop_hook_active":true})",
         with([](HookCapture& c) {
             c.HookEventName = "SubagentStart";
             c.Kind = HookEventName::SubagentStart;
             c.AgentID = "a1";
             c.AgentType = "Explore";
         })},
        {"{" + common + R"("hook_event_name":"PreCompact","trigger":"auto","stop_hook_active":true})",
         with([](HookCapture& c) {
             c.HookEventName = "PreCompact";
             c.Kind = HookEventName::PreCompact;
             c.Trigger = "auto";
         })},
        {"{" + common + R"("hook_event_name":"UserPromptSubmit","prompt":")" + longPrompt + R"("})",
         with([&](HookCapture& c) {
             c.HookEventName = "UserPromptSubmit";
             c.Kind = HookEventName::UserPromptSubmit;
             c.Prompt = repeat("p", 4096) + kMarker;
         })},
        {"{" + common + R"("hook_event_name":"PostToolUse","tool_name":")" + longTool +
             R"(","tool_input":{"a":null},"tool_use_id":"c1","tool_response":"ok"})",
         with([&](HookCapture& c) {
             c.HookEventName = "PostToolUse";
             c.Kind = HookEventName::PostToolUse;
             c.ToolName = longTool;
             c.ToolUseID = "c1";
             c.ToolResponse = json::Value::fromString("ok");
         })},
    };
    for (const Case& c : cases) {
        // Only the first 200 characters of the event are printed, which keeps failures on the
        // 5000-character rows readable.
        EXPECT_EQ(buildDebugHookCapture(support::eventOf(c.event)), c.want) << c.event.substr(0, 200);
    }
}

}  // namespace
}  // namespace tarnwell
