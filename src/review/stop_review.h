#pragma once
// The gates a Stop passes on its way to a review: let it through, hand it to
// the closeout, or record the turn's handoff, write the review request and
// block the stop once so that the agent runs the review.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "evidence/handoff.h"
#include "model/event.h"
#include "model/state.h"
#include "model/response.h"
#include "store/artifact_touches.h"
#include "review/stop_context.h"

namespace tarnwell {

// The models the block reason may name, most preferred first; only the
// first one is named.
inline constexpr std::array<std::string_view, 2> kModelsPriority = {"Raptor mini (Preview) (copilot)",
                                                                   "GPT-5.4 mini (copilot)"};
inline const std::array<std::string_view, 2>& modelsPriority() { return kModelsPriority; }

// The host sends the Stop again after a hook blocked it (its
// stop_hook_active is the JSON boolean true): such a Stop is never blocked.
bool activeStopReviewGate(const HookEvent& event);

// What the user sees in place of a review whose spawn contract failed.
std::string spawnContractViolationUserMessage(const std::vector<SpawnContractViolation>& violations);

// "Review session log <path> with <agent> using model "<model>" ...".
std::string stopBlockReason(std::string_view root, std::string_view sessionID, std::string_view workspace);

// Runs the gates in their fixed order on a Stop that carries no suppression
// action. The response is always well formed; only the last gate blocks.
HandledEvent runStopReviewGates(const StopReviewContext& ctx, const HookEvent& event, State& st,
                                ArtifactTouches& touches);

}  // namespace tarnwell
