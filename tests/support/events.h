#pragma once
// Hook events for unit tests, decoded from JSON text as standard input is.
#include <gtest/gtest.h>

#include <string_view>

#include "model/event.h"
#include "shell/entry.h"

namespace tarnwell::support {

// The event a test wrote as JSON text; a decoding failure fails the test.
inline HookEvent eventOf(std::string_view text) {
    auto event = decodeEvent(text);
    EXPECT_TRUE(event) << text;
    return event ? *event : HookEvent{};
}

}  // namespace tarnwell::support
