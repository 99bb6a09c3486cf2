#pragma once
// The outer shell of one hook exchange: read the event from standard input,
// dispatch it, print warning lines, write the response.
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/event.h"
#include "runtime/response.h"
#include "store/error.h"

namespace tarnwell {

// Decodes the bytes of standard input: blank input and null give an empty
// event; anything else that is not one JSON object is an error.
Result<hookEvent> decodeEvent(std::string_view input);
Result<hookEvent> readEvent(std::FILE* in);

// "Veskari session logger", then " [<name>]" and " session=<id>" when known.
std::string warningContext(const hookEvent* event);
// One line on err: the context, " warning: " and the error's text. Every
// line break inside them is written escaped: a line feed as the two
// characters \ and n, likewise \r, \v and \f, and U+0085, U+2028 and
// U+2029 as \u0085, \u2028 and \u2029.
void logWarning(std::FILE* err, const hookEvent* event, const Error* error);

// Writes the compact response without a line end; returns the exit status 0.
int writeResponse(std::FILE* out, std::FILE* err, const hookEvent* event, const hookResponse& response);

// The whole process: returns the exit status (always 0).
int runHook(std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace tarnwell
