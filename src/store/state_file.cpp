#include "store/state_file.h"

#include "base/clock.h"
#include "base/text.h"
#include "json/record_reader.h"
#include "json/record_writer.h"
#include "os/fs.h"
#include "store/paths.h"

namespace tarnwell {

namespace {

// The state's text, handed to `sink` in pieces of about 32 KiB: a turn's
// state is large (the small-event benchmark prints its size), and a whole
// copy of it would take as many fresh pages, each of which costs a fault.
void marshalStateTo(const State& st, const fs::ByteSink& sink) {
    constexpr std::size_t kPiece = std::size_t{32} << 10;
    json::Writer w;
    w.indent = true;
    w.out.reserve(2 * kPiece);
    w.sink = sink;
    w.sinkAt = kPiece;
    json::writeRecord(w, st);
    w.out.push_back('\n');
    sink(w.out);
}

}  // namespace

std::string marshalState(const State& st) {
    std::string out;
    marshalStateTo(st, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

Result<State> parseState(std::string_view bytes, bool padded, std::string* consumed) {
    return json::readRecordJson<State>(bytes, "state", padded, consumed);
}

Result<std::optional<State>> loadPersistedState(std::string_view root, std::string_view sessionID) {
    std::string path = statePath(root, sessionID);
    auto bytes = fs::readFile(path);
    if (!bytes && fs::isNotExist(bytes.error())) return std::optional<State>{};
    TW_TRY_NOTE(bytes, "read persisted state");
    // The bootstrap creates the file empty, and a save replaces it whole, so
    // a blank file is a session whose first state is yet to be saved.
    if (isBlank(*bytes)) return std::optional<State>{};
    // The padding the parser reads past the end stays behind the text.
    const bool padded = json::hasParsePadding(*bytes);
    auto parsed = parseState(withoutByteOrderMark(*bytes), padded, &*bytes);
    TW_TRY_NOTE(parsed, "parse persisted state");
    if (parsed->SessionID.empty()) parsed->SessionID = std::string(sessionID);
    return std::optional<State>(std::move(*parsed));
}

Status persistState(std::string_view root, const State& st) {
    if (isBlank(st.SessionID)) return {};
    // A state the next event could not read back would cost the session
    // everything it holds; the file keeps the state before it instead.
    // Hardly any state comes near: the exact size is counted only when the
    // bound says it might be too large.
    if (json::recordSizeBound(st) > fs::kMaxOwnFileBytes) {
        std::uint64_t size = 0;
        marshalStateTo(st, [&size](std::string_view piece) { size += piece.size(); });
        if (size > fs::kMaxOwnFileBytes) {
            return fail("write persisted state: the state's " + std::to_string(size) + " bytes exceed the " +
                        std::to_string(fs::kMaxOwnFileBytes >> 20) + " MiB allowed for the program's own files");
        }
    }
    std::string path = statePath(root, st.SessionID);
    TW_TRY_NOTE(fs::makeDirectories(fs::dirName(path), 0755), "create persisted state directory");
    TW_TRY_NOTE(fs::writeFileAtomically(
                    path, [&st](const fs::ByteSink& sink) { marshalStateTo(st, sink); }, 0644),
                "write persisted state");
    return {};
}

State newState(const HookEvent& event) {
    std::string time = event.Timestamp;
    if (time.empty()) time = utcNowISO();
    State st;
    st.SessionID = event.SessionID;
    st.CWD = event.CWD;
    st.StartedAt = time;
    st.LastEventAt = time;
    return st;
}

}  // namespace tarnwell
