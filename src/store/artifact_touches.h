#pragma once
// The event's artifact touches: one line per operation on the session log
// or the audit log, in the order they happened, shown in the debug log. The
// dispatcher owns the one collector of an event and hands it to the steps
// that touch those logs.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnwell {

class ArtifactTouches {
public:
    // Adds "<action> <kind> ok: <path>" or "<action> <kind> error: <path> (<err>)".
    // Nothing is added when action, kind or path is blank. `err` is null for
    // an operation that succeeded.
    void note(std::string_view action, std::string_view kind, std::string_view path, const Error* err);

    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace tarnwell
