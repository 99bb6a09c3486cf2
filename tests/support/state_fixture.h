#pragma once
// A state with most fields set, shared by the tests of the state's users.
#include "model/state.h"

namespace tarnwell::support {

state fullState();

}  // namespace tarnwell::support
