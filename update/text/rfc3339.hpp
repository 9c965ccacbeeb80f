#pragma once

#include <shell/result.hpp>

#include <cstdint>
#include <string_view>

namespace solvane::update {

// A date-time as RFC 3339 writes it: a calendar date, a time of day and an offset from UTC.
struct rfc3339_date_time {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanosecond = 0;
    // Minutes east of UTC; "Z" is 0.
    int offset_minutes = 0;
};

// Fails with the reason the text is not an RFC 3339 date-time.
[[nodiscard]] shell::result<rfc3339_date_time> parse_rfc3339(std::string_view text);

} // namespace solvane::update
