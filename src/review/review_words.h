#pragma once
// The words a review is judged in: what the closeout records of it, and the
// disposition, lesson decisions, asset evolution decisions and host
// follow-up statuses the review subagent answers with. Each word is written
// here and nowhere else; the program writes them and compares the answer's
// texts with them through word() and wordOf().
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tarnwell {

// The audit record's closeout status.
enum class CloseoutStatus { Accepted, Invalid, Missing, NotStarted, Skipped };
// What the review asks of its lesson: nothing, a queued lesson, a recorded one.
enum class Disposition { Skip, Queue, Record };
// A potential lesson's decision; Selected and Applied keep the lesson.
enum class LessonDecision { Applied, Declined, Selected, Potential };
// The asset evolution's decision.
enum class AssetDecision { None, Applied, ReviewGated, NeedsMoreEvidence };
// The host follow-up's status; each of these ends the follow-up.
enum class FollowUpStatus { None, Continued, ReviewGated, NeedsMoreEvidence };

// The evidence scope the program gives a review: how the logs were read
// and what kind of review it was. An answer may name others.
inline constexpr std::string_view kDirectLogReadPolicy = "read-veskari-logs-directly";
inline constexpr std::string_view kSemanticOutcomeReviewMode = "semantic-outcome-review";

template <class E>
struct ReviewWords;

template <>
struct ReviewWords<CloseoutStatus> {
    static constexpr std::array<std::string_view, 5> kWords = {"accepted", "invalid", "missing", "not-started",
                                                               "skipped"};
};
template <>
struct ReviewWords<Disposition> {
    static constexpr std::array<std::string_view, 3> kWords = {"skip", "queue", "record"};
};
template <>
struct ReviewWords<LessonDecision> {
    static constexpr std::array<std::string_view, 4> kWords = {"applied", "declined", "selected", "potential"};
};
template <>
struct ReviewWords<AssetDecision> {
    static constexpr std::array<std::string_view, 4> kWords = {"none", "applied", "review-gated",
                                                               "needs-more-evidence"};
};
template <>
struct ReviewWords<FollowUpStatus> {
    static constexpr std::array<std::string_view, 4> kWords = {"none", "continued", "review-gated",
                                                               "needs-more-evidence"};
};

// The word of a value, as it is written to the audit log.
template <class E>
constexpr std::string_view word(E value) {
    return ReviewWords<E>::kWords[static_cast<std::size_t>(value)];
}

// The value whose word is exactly the text (no trimming, no case folding:
// callers that allow either do it first), or none.
template <class E>
constexpr std::optional<E> wordOf(std::string_view text) {
    const auto& words = ReviewWords<E>::kWords;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

}  // namespace tarnwell
