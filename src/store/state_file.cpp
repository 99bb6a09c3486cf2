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
    // Room for a turn's state at once: grown by doubling, the text would be
    // copied into ever larger blocks, each of fresh pages the process must
    // fault in. Only the part written is ever touched.
    w.out.reserve(std::size_t{1} << 20);
    json::writeRecord(w, st);
    w.out.push_back('\n');
    return std::move(w.out);
}

Result<state> parseState(std::string_view bytes, bool padded) {
    return json::readRecordJson<state>(bytes, "state", padded);
}

Result<std::optional<state>> loadPersistedState(std::string_view root, std::string_view sessionID) {
    std::string path = statePath(root, sessionID);
    auto bytes = fs::readFile(path);
    if (!bytes && fs::isNotExist(bytes.error())) return std::optional<state>{};
    TW_TRY_NOTE(bytes, "read persisted state");
    if (isBlank(*bytes)) {
        // A writer may be between truncation and content; look once more, at once.
        bytes = fs::readFile(path);
        if (!bytes && fs::isNotExist(bytes.error())) {
            return fail("read persisted state retry: state file disappeared during reload");
        }
        TW_TRY_NOTE(bytes, "read persisted state retry");
        if (isBlank(*bytes)) return fail("read persisted state: state file was empty");
    }
    auto parsed = parseState(*bytes, json::hasParsePadding(*bytes));
    TW_TRY_NOTE(parsed, "parse persisted state");
    if (parsed->SessionID.empty()) parsed->SessionID = std::string(sessionID);
    return std::optional<state>(std::move(*parsed));
}

Status persistState(std::string_view root, const state& st) {
    if (isBlank(st.SessionID)) return {};
    std::string path = statePath(root, st.SessionID);
    TW_TRY_NOTE(fs::makeDirectories(fs::dirName(path), 0755), "create persisted state directory");
    TW_TRY_NOTE(fs::writeFileAtomically(path, marshalState(st), 0644), "write persisted state");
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
