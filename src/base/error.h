#pragma once
// Errors travel as values: fallible functions return Result<T> or Status.
// A failure is passed up with TW_TRY, or with TW_TRY_NOTE, which prefixes a
// note the way every caller reports context ("read persisted state: " +
// cause). New errors are made with fail(...).
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwell {

// What failed, where a caller must tell failures apart without reading the
// message. Most failures need no kind.
enum class ErrorKind {
    Other,
    Close,  // closing a file failed after it was opened
};

struct Error {
    std::string message;
    int sysErrno = 0;  // the errno behind a file-system failure, kept through wrapping
    ErrorKind kind = ErrorKind::Other;  // kept through wrapping
};

inline Error makeError(std::string message) { return Error{std::move(message), 0, ErrorKind::Other}; }

// wrapError("read persisted state", cause) -> "read persisted state: <cause>"
inline Error wrapError(std::string_view note, const Error& cause) {
    std::string m;
    m.reserve(note.size() + 2 + cause.message.size());
    m.append(note);
    m.append(": ");
    m.append(cause.message);
    return Error{std::move(m), cause.sysErrno, cause.kind};
}

// Both are [[nodiscard]]: a result dropped without a look is a build
// error. Where a failure is deliberately not reported, the call says so
// with a cast to void and a comment why.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using std::expected<T, Error>::expected;
    Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}
};
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(makeError(std::move(message))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace tarnwell

// From a function returning Status or Result<T>: returns early when `expr`
// (a Status or a Result, a call or a variable already holding one) holds an
// error. The value of a Result is left where it is, so a variable can be
// checked and then used.
#define TW_TRY(expr)                                                                   \
    do {                                                                               \
        if (auto&& tw_try_ = (expr); !tw_try_)                                         \
            return std::unexpected(std::forward<decltype(tw_try_)>(tw_try_).error());  \
    } while (0)

// The same, with the error passed up as "<note>: <cause>".
#define TW_TRY_NOTE(expr, note)                                                        \
    do {                                                                               \
        if (auto&& tw_try_ = (expr); !tw_try_)                                         \
            return std::unexpected(::tarnwell::wrapError((note), tw_try_.error()));    \
    } while (0)
