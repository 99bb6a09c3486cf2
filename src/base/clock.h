#pragma once
// The wall clock and the program's timestamp form.
#include <cstdint>
#include <string>

namespace tarnwell {

// Current UTC time as 2026-05-15T03:25:56.12Z (fraction only when non-zero,
// trailing zeros dropped).
std::string utcNowISO();
// The same form for a given instant.
std::string formatUTC(long long seconds, long nanos);
// Nanoseconds since the Unix epoch.
std::int64_t unixNanosNow();

}  // namespace tarnwell
