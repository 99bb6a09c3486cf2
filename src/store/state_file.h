#pragma once
// The session's state file: its JSON form, loading and atomic saving.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/event.h"
#include "model/state.h"

namespace tarnwell {

// Two-space indentation, keys in declared order, one final line feed.
std::string marshalState(const State& st);
// Keys match exactly, else ignoring case; unknown keys are ignored; null
// gives the empty record; a value of the wrong kind fails the whole read.
// With `padded`, the parser's padding follows the bytes (json::hasParsePadding).
// With `consumed`, the string holding the bytes is freed once they are parsed.
Result<State> parseState(std::string_view bytes, bool padded = false, std::string* consumed = nullptr);

// Nothing for a missing or blank file: the session has no state yet. A
// record without a session id gets the given one.
Result<std::optional<State>> loadPersistedState(std::string_view root, std::string_view sessionID);
// Replaces the state file atomically; a state whose session id is blank is
// not written and is no error.
Status persistState(std::string_view root, const State& st);

// A fresh state for the event: its session id and cwd as given, started and
// last seen at the event's timestamp (or now).
State newState(const HookEvent& event);

}  // namespace tarnwell
