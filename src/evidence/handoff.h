#pragma once
// Whether the turn's accumulated evidence is enough to hand to a reviewer.
#include <string>

#include "model/state.h"

namespace tarnwell {

// Empty text when the evidence suffices, else the first reason it does not.
// The reasons end in "before spawn" and are used word for word as
// spawn-contract violations.
std::string sessionEvidenceMissingReason(const state& st);

}  // namespace tarnwell
