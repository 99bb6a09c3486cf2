#include "store/state_file.h"

#include "base/clock.h"
#include "base/text.h"
#include "json/record_reader.h"
#include "json/record_writer.h"
#include "store/fs.h"
#include "store/paths.h"

namespace tarnwell {

std::string marshalState(const state& st) {
    json::Writer w;
    w.indent = true;
    json::writeRecord(w, st);
    w.out.push_back('\n');
    return std::move(w.out);
}

Result<state> parseState(std::string_view bytes) { return json::readRecordJson<state>(bytes, "state"); }

Result<std::optional<state>> loadPersistedState(std::string_view root, std::string_view sessionID) {
    std::string path = statePath(root, sessionID);
    auto bytes = fs::readFile(path);
    if (!bytes) {
        if (fs::isNotExist(bytes.error())) return std::optional<state>{};
        return failWrapped("read persisted state", bytes.error());
    }
    if (isBlank(*bytes)) {
        // A writer may be between truncation and content; look once more, at once.
        bytes = fs::readFile(path);
        if (!bytes) {
            if (fs::isNotExist(bytes.error())) {
                return fail("read persisted state retry: state file disappeared during reload");
            }
            return failWrapped("read persisted state retry", bytes.error());
        }
        if (isBlank(*bytes)) return fail("read persisted state: state file was empty");
    }
    auto parsed = parseState(*bytes);
    if (!parsed) return failWrapped("parse persisted state", parsed.error());
    if (parsed->SessionID.empty()) parsed->SessionID = std::string(sessionID);
    return std::optional<state>(std::move(*parsed));
}

Status persistState(std::string_view root, const state& st) {
    if (isBlank(st.SessionID)) return {};
    std::string path = statePath(root, st.SessionID);
    if (auto s = fs::makeDirectories(fs::dirName(path), 0755); !s) {
        return failWrapped("create persisted state directory", s.error());
    }
    if (auto s = fs::writeFileAtomically(path, marshalState(st), 0644); !s) {
        return failWrapped("write persisted state", s.error());
    }
    return {};
}

state newState(const hookEvent& event) {
    std::string time = stringValue(event, "timestamp");
    if (time.empty()) time = utcNowISO();
    state st;
    st.SessionID = stringValue(event, "session_id");
    st.CWD = stringValue(event, "cwd");
    st.StartedAt = time;
    st.LastEventAt = time;
    return st;
}

}  // namespace tarnwell
