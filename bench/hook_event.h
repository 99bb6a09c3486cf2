#pragma once
// The PreToolUse event the log benchmarks send, as the host writes it.
#include <string>
#include <utility>
#include <vector>

#include "json/value.h"
#include "json/writer.h"

namespace tarnwell::bench {

inline json::Value text(std::string v) { return json::Value::fromString(std::move(v)); }

// A read_file PreToolUse of the session in the workspace, with any further
// members given.
inline std::string preToolUseEventJson(const std::string& session, const std::string& workspace,
                                       std::vector<json::Member> more = {}) {
    std::vector<json::Member> members = {
        {"hook_event_name", text("PreToolUse")},
        {"session_id", text(session)},
        {"cwd", text(workspace)},
        {"tool_name", text("read_file")},
        {"tool_use_id", text("call_bench")},
    };
    for (auto& m : more) members.push_back(std::move(m));
    return json::toCompactJson(json::Value::makeObject(std::move(members)));
}

}  // namespace tarnwell::bench
