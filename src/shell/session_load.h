#pragma once
// The dispatcher's load of the session: the state file and the pending
// judgment that goes with it.
#include <optional>
#include <string_view>

#include "base/error.h"
#include "model/judgment.h"
#include "model/state.h"

namespace tarnwell {

// A state can come back together with an error: when the audit log cannot
// be read for the judgment, the state that did load is still the session's.
struct LoadedSession {
    std::optional<tarnwell::State> State;
    std::optional<tarnwell::Judgment> Judgment;  // never beside an error
    std::optional<Error> Err;
};
// The state (nothing and no error for a session with no state saved yet;
// nothing with the error when it cannot be loaded), and for a state with a root turn its pending judgment, else the
// last judgment of the audit log that may be reloaded. The judgment serves
// only the debug record: without withJudgment nothing but the state file is
// read, so an event that writes no debug record never pays for reading a
// long audit log. The state and any state error are the same either way.
LoadedSession loadSessionStateAndJudgment(std::string_view root, std::string_view sessionID,
                                          bool withJudgment = true);

}  // namespace tarnwell
