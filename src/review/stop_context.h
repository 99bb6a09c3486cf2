#pragma once
// What one Stop knows besides its event and the session state, shared by
// the gates and the closeout they hand a spent review to.
#include <functional>
#include <string>

#include "base/error.h"
#include "model/state.h"
#include "store/settings.h"

namespace tarnwell {

struct StopReviewContext {
    std::string Root;
    std::string SessionID;  // the event's, untrimmed
    std::string Workspace;  // the event's cwd, trimmed
    std::string EventTime;
    SessionRuntimeSettings Settings;
    bool SmokeMode = false;  // only record the handoff, never review
    // The event's state save. Every save of a Stop's state goes through it,
    // the closeout's too; nothing else writes the state file.
    std::function<Status(const State&)> Save;
    // Runs just before the closeout puts the session log's new file in
    // place (purgeSessionLog, emptySessionLog); tests append there.
    std::function<void()> BeforeSessionLogSwap;
};

}  // namespace tarnwell
