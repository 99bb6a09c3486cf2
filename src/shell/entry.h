#pragma once
// The outer shell of one hook exchange: read the event from standard input,
// dispatch it, print warning lines, write the response.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/event.h"

namespace tarnwell {

// Decodes the bytes of standard input: blank input and null give an empty
// event; anything else that is not one JSON object is an error.
Result<HookEvent> decodeEvent(std::string_view input);

// "Veskari session logger", then " [<name>]" and " session=<id>" when known;
// no event when standard input could not be read as one.
std::string warningContext(const HookEvent* event);
// One line on err: the context, " warning: " and the error's text, with
// every line break inside them written escaped.
void logWarning(std::FILE* err, const HookEvent* event, const Error& error);

// The whole process: returns the exit status (always 0).
int runHook(std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace tarnwell
