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

// The one way to pass a failure up: from a function returning Status or
// Result<T>, return early when `expr` (a Status or a Result, a call or a
// variable already holding one) holds an error. The value of a Result is
// left where it is, so a variable can be checked and then used.
#define TW_TRY(expr)                                                                   \
    do {                                                                               \
        if (auto&& tw_try_ = (expr); !tw_try_)                                         \
            return std::unexpected(std::forward<decltype(tw_try_)>(tw_try_).error());  \
    } while (0)

// The same, with the error wrapped as "<note>: <cause>".
#define TW_TRY_NOTE(expr, note)                                                        \
    do {                                                                               \
        if (auto&& tw_try_ = (expr); !tw_try_)                                         \
            return std::unexpected(::tarnwell::wrapError((note), tw_try_.error()));    \
    } while (0)
