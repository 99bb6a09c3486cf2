// Fuzz target: the cut of values and texts kept for the logs. The input read
// as JSON is cut and checked rule by rule (depth, array items, object keys,
// the text limit), the transcript reader's cut straight from the parsed
// document must equal the cut of the untyped value, and both the value and
// its cut write JSON that reads back unchanged. The input's bytes taken as a
// text (bad UTF-8 included), and stretched across the text limit, must be cut
// as counting code points one by one cuts them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "evidence/hook_values.h"
#include "evidence/transcript_lines.h"
#include "fuzz_check.h"
#include "json/reader.h"
#include "value_checks.h"

namespace {

using namespace tarnwell;
using namespace tarnwell::fuzzing;

void checkText(std::string_view text) {
    FUZZ_CHECK(boundedDebugString(text) == referenceBoundedString(text), text);
}

// Texts around the limit: a short input repeated to the limit's worth of
// bytes and one byte more, and, when it holds bytes beyond ASCII, past four
// times that (4096 code points of four bytes each).
void checkTextsAcrossLimit(std::string_view piece) {
    checkText(piece);
    if (piece.empty() || piece.size() > 256) return;
    const bool ascii =
        std::all_of(piece.begin(), piece.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::size_t longest = ascii ? kDebugTextLimit + 1 : 4 * kDebugTextLimit + 4;
    std::string longText;
    while (longText.size() < longest) longText.append(piece);
    for (std::size_t cut : {kDebugTextLimit, kDebugTextLimit + 1, longest}) {
        checkText(std::string_view(longText).substr(0, cut));
    }
    json::Value asValue = json::Value::fromString(longText);
    checkBoundedValue(asValue, boundedDebugValue(asValue), 0);
    checkCompactText(asValue);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkTextsAcrossLimit(input);

    auto value = json::parseJson(input);
    if (!value) return 0;
    const json::Value cut = boundedDebugValue(*value);
    checkBoundedValue(*value, cut, 0);
    checkCompactText(*value);
    checkCompactText(cut);
    checkWriterRoundTrip(*value);
    checkWriterRoundTrip(cut);
    FUZZ_CHECK(debugValuePresent(cut) == cutIsPresent(*value, 0), json::toCompactJson(cut));

    // The transcript reader cuts the parsed document without building the
    // whole value first; the result must be the same.
    simdjson::dom::parser parser;
    auto element = json::parseElement(parser, input);
    FUZZ_CHECK(element.has_value(), input);
    FUZZ_CHECK(boundedDebugElement(*element) == cut, json::toCompactJson(boundedDebugElement(*element)));
    return 0;
}
