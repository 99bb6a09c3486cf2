#pragma once
// The guard for an installation marked out of date: while the mark is set
// the program keeps its hands off the session's review state. Each event is
// only logged (session log, audit log for a Stop, debug log when debugging
// is on) and answered; a Stop is let through with a message that asks the
// user to rebuild.
#include <string>
#include <string_view>

#include "model/event.h"
#include "model/judgment.h"
#include "logs/debug_log.h"
#include "logs/session_log.h"
#include "model/response.h"

namespace tarnwell {

struct StaleBinary {
    bool Stale = false;
    std::string Detail;  // the trimmed marker value
};

// VESKARI_BINARY_STALE, trimmed; marked out of date exactly when not blank.
StaleBinary isBinaryStale();

// Logs the event and answers it. Never fails: every file error on this path
// is dropped, and no warning is ever written for it.
HookResponse handleStaleBinaryEvent(const HookEvent& event, const std::string& detail);

// The debug record of an event while out of date.
DebugLogRecord buildStaleBinaryDebugRecord(const HookEvent& event, std::string_view detail);

}  // namespace tarnwell
