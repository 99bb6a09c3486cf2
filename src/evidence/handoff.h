#pragma once
// Whether the turn's accumulated evidence is enough to hand to a reviewer.
#include <optional>
#include <string_view>

#include "model/state.h"

namespace tarnwell {

// Why a Stop may not hand its turn to the reviewer.
enum class SpawnContractViolation {
    RootTurnIDEmpty,
    NoUserPrompt,
    NoTurnEvidence,
    NoUserRequest,
    NoAssistantVisibleOutput,
    NoToolOrReasoningEvidence,
};

// The violation as the state's abort reason records it.
std::string_view spawnContractViolationText(SpawnContractViolation violation);

// Nothing when the evidence suffices, else the first reason it does not.
std::optional<SpawnContractViolation> sessionEvidenceMissingReason(const State& st);

}  // namespace tarnwell
