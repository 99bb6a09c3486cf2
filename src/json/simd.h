#pragma once
// For the few hot paths that drive simdjson directly (the transcript reader
// reuses one parser for every line and looks at a few fields before deciding
// to build a Value at all).
#include <simdjson.h>

#include <string_view>

#include "base/cpu.h"
#include "base/error.h"
#include "json/value.h"

namespace tarnwell::json {

// Converts a parsed simdjson element into a Value (objects canonicalized).
Value fromElement(simdjson::dom::element element);

// True for the three kinds of number the parser tells apart.
bool isNumberType(simdjson::dom::element_type type);
// A number element as 64-bit floating point, as the untyped Value holds it.
double elementNumber(simdjson::dom::element element);

// The parser's kernel for the processor the C library describes, as the
// parser would pick it itself (best first); none when the library did not
// describe it. Left to itself, the parser asks the processor again on its
// first use, which costs a few traps into the hypervisor on a virtual
// machine.
const simdjson::implementation* parserKernelFor(const cpuFeatures& c);
// Makes that kernel the parser's, once; every parse and check calls it.
void chooseParserKernel();

// parseJson with a caller-owned parser. The element stays valid until the
// parser parses again. With `padded`, SIMDJSON_PADDING readable bytes follow
// the text and the parser reads it where it lies instead of copying it.
Result<simdjson::dom::element> parseElement(simdjson::dom::parser& parser, std::string_view text,
                                            bool padded = false);

}  // namespace tarnwell::json
