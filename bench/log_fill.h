#pragma once
// Grown logs as a long session leaves them beside its state, for the
// benchmarks that show an event does not pay for logs it does not need.
#include <cstdint>
#include <string>

#include "model/turn_evidence.h"

namespace tarnwell::bench {

// An audit log of at least targetBytes: accepted judgments with a long raw
// payload, every one but the first marked invalid, so a reload of the last
// accepted judgment has to read its way back to the start.
std::string auditLogText(const std::string& sessionID, std::uint64_t targetBytes);

// Writes a debug log of at least `bytes`: the header, then copies of the
// record of the given event, as a long debug session leaves it.
bool writeDebugLog(const std::string& path, const std::string& eventJson, std::uint64_t bytes);

// Writes a session log of at least `bytes`: turn handoffs of the given
// evidence for turn after turn.
bool writeSessionLog(const std::string& path, const SessionTurnEvidence& evidence, std::uint64_t bytes);

}  // namespace tarnwell::bench
