#pragma once
// Hook responses several tests expect byte for byte.

namespace tarnwell::support {

// The plain answer: the host goes on.
inline constexpr const char* kContinue = R"({"continue":true})";

// The Stop of a reviewable turn of session s1 is blocked for the review.
inline constexpr const char* kReviewBlock =
    R"({"hookSpecificOutput":{"hookEventName":"Stop","decision":"block","reason":"Review session log )"
    R"(.github/.veskari/s1-log.md with Veskari Self Learning Agent using model \"Raptor mini (Preview) )"
    R"((copilot)\" before completing this response then continue. The session log contains new events. )"
    R"(Do not skip this as a duplicate."}})";

// A Stop whose exchange was not fully recorded is let through with a note.
inline constexpr const char* kUnrecordedExchangeSkip =
    R"({"continue":true,"systemMessage":"Veskari skipped its final review for this response because the )"
    R"(current exchange was not fully recorded."})";

// The review agent of session s1, as it starts, is told where its request is.
inline constexpr const char* kReviewAgentContext =
    R"({"continue":true,"hookSpecificOutput":{"hookEventName":"SubagentStart","additionalContext":")"
    R"(Veskari helper context:\n- Read exactly this helper-owned review request first: )"
    R"(.github/.veskari/s1-review-request.json\n- Then read the session log path recorded in that file )"
    R"(and .github/copilot-instructions.md\n- Do not substitute a different review target."}})";

}  // namespace tarnwell::support
