#pragma once
// One session state with every field set, shared by the tests of the
// state's users and by the closeout benchmark. A test overrides only what it
// is about; every other field rides along, so a step that loses or changes a
// field it should not touch shows up in the test's comparison.
//
// The golden state file (tests/fixtures/state_golden.json) holds this
// state's exact bytes, with the golden test's two overrides: a change here is
// a change of that file too.
#include "model/state.h"

namespace tarnwell::support {

// Session s1 at turn 3, every flag on and every record filled: the turn's
// evidence, a pending judgment with every part, the review's bookkeeping.
// Values that need escaping, scores absent and present but zero, and an
// empty nested record are among them.
State populatedState();

}  // namespace tarnwell::support
