#pragma once
// Errors travel as values. An Error is a message; wrapping prefixes a note
// ("read persisted state: " + cause) the way every caller reports context.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwell {

struct Error {
    std::string message;
    int sysErrno = 0;  // the errno behind a file-system failure, kept through wrapping
};

inline Error makeError(std::string message) { return Error{std::move(message), 0}; }

// wrapError("read persisted state", cause) -> "read persisted state: <cause>"
inline Error wrapError(std::string_view note, const Error& cause) {
    std::string m;
    m.reserve(note.size() + 2 + cause.message.size());
    m.append(note);
    m.append(": ");
    m.append(cause.message);
    return Error{std::move(m), cause.sysErrno};
}

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error{std::move(message), 0});
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> failWrapped(std::string_view note, const Error& cause) {
    return std::unexpected<Error>(wrapError(note, cause));
}

}  // namespace tarnwell

// Returns early from a function returning Status or Result<T> when a
// Status-returning call fails.
#define TW_TRY(expr)                                                       \
    do {                                                                   \
        if (auto tw_try_status_ = (expr); !tw_try_status_)                 \
            return std::unexpected(std::move(tw_try_status_).error());     \
    } while (0)
