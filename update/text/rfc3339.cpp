/*
 * Parses an RFC 3339 date-time field by field into a plain structure. A reader walks the text with
 * one position cursor and takes fixed-width digit fields, single separators and an optional
 * fraction scaled to nanoseconds, followed by a required offset. Each field is checked against its
 * range, and the day is checked against the month's length in that year. Every failure names the
 * component being read, and any text left after the offset is refused.
 */
#include "update/text/rfc3339.hpp"

#include <fmt/format.h>

namespace solvane::update {

namespace {

bool is_leap_year(int year) {
    // Gregorian rule: 2024 and 2000 are leap years, while 1900 is not, because it is divisible by
    // 100 but not by 400.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year))
        return 29;
    // read checks that the month lies in 1 to 12 before calling this, so month - 1 always indexes
    // inside the table.
    return days[month - 1];
}

class rfc3339_reader {
  public:
    explicit rfc3339_reader(std::string_view text) : m_text(text) {}

    shell::result<rfc3339_date_time> read() {
        rfc3339_date_time value;
        // Exactly four digits are taken, so only the years 0000 through 9999 can be written, and
        // there is no sign.
        value.year = TRY(read_digits(4, "year"));
        TRY(expect("-", "year"));
        value.month = TRY(read_digits(2, "month"));
        if (value.month < 1 || value.month > 12)
            return out_of_range("month");
        TRY(expect("-", "month"));
        value.day = TRY(read_digits(2, "day"));
        if (value.day < 1 || value.day > days_in_month(value.year, value.month))
            return out_of_range("day");
        // The date and the time may be joined by either 'T' or 't'.
        TRY(expect("Tt", "day"));
        value.hour = TRY(read_digits(2, "hour"));
        if (value.hour > 23)
            return out_of_range("hour");
        TRY(expect(":", "hour"));
        value.minute = TRY(read_digits(2, "minute"));
        if (value.minute > 59)
            return out_of_range("minute");
        TRY(expect(":", "minute"));
        value.second = TRY(read_digits(2, "second"));
        // A leap second can only be the last second of a minute.
        if (value.second > 60 || (value.second == 60 && value.minute != 59))
            return out_of_range("second");
        if (at('.')) {
            ++m_position;
            // The dot has already been consumed, so a dot with no digit after it fails inside
            // read_fraction.
            value.nanosecond = TRY(read_fraction());
        }
        value.offset_minutes = TRY(read_offset());
        if (m_position != m_text.size())
            return shell::error("unexpected trailing characters");
        return value;
    }

  private:
    bool at(char character) const {
        return m_position < m_text.size() && m_text[m_position] == character;
    }

    static shell::error out_of_range(std::string_view component) {
        return shell::error(fmt::format("the '{}' component is out of range", component));
    }

    shell::result<int> read_digits(std::size_t count, std::string_view component) {
        // The length is checked before any digit is read, so a text that stops early reports the
        // end of input rather than an unparsable digit.
        if (m_position + count > m_text.size())
            return shell::error(
                fmt::format("unexpected end of input while parsing the '{}' component", component));
        int value = 0;
        for (std::size_t index = 0; index < count; ++index) {
            char character = m_text[m_position + index];
            if (character < '0' || character > '9')
                return shell::error(
                    fmt::format("the '{}' component could not be parsed", component));
            value = value * 10 + (character - '0');
        }
        m_position += count;
        return value;
    }

    shell::result<void> expect(std::string_view accepted, std::string_view after) {
        if (m_position < m_text.size() &&
            accepted.find(m_text[m_position]) != std::string_view::npos) {
            ++m_position;
            return shell::ok();
        }
        return shell::error(
            fmt::format("a separator was expected after the '{}' component", after));
    }

    // ".5" reads 5 and then multiplies by 10 eight times, giving 500000000. ".1234567891" keeps
    // only its first nine digits, 123456789.
    shell::result<std::uint32_t> read_fraction() {
        auto start = m_position;
        std::uint32_t nanosecond = 0;
        while (m_position < m_text.size() && m_text[m_position] >= '0' &&
               m_text[m_position] <= '9') {
            // Digits past the ninth are below a nanosecond and are dropped.
            if (m_position - start < 9)
                nanosecond = nanosecond * 10 + static_cast<std::uint32_t>(m_text[m_position] - '0');
            ++m_position;
        }
        auto count = m_position - start;
        if (count == 0)
            return shell::error("the 'subsecond' component could not be parsed");
        for (auto index = count; index < 9; ++index)
            nanosecond *= 10;
        return nanosecond;
    }

    shell::result<int> read_offset() {
        if (at('Z') || at('z')) {
            ++m_position;
            return 0;
        }
        if (!at('+') && !at('-')) {
            // A missing offset at the very end gets its own message; any other character there is
            // reported as unparsable.
            if (m_position == m_text.size())
                return shell::error("unexpected end of input while parsing the 'offset' component");
            return shell::error("the 'offset' component could not be parsed");
        }
        int sign = at('-') ? -1 : 1;
        ++m_position;
        auto hours = TRY(read_digits(2, "offset hour"));
        if (hours > 23)
            return out_of_range("offset hour");
        TRY(expect(":", "offset hour"));
        auto minutes = TRY(read_digits(2, "offset minute"));
        if (minutes > 59)
            return out_of_range("offset minute");
        // "-05:30" gives -(5 * 60 + 30) = -330. "+00:00" and "Z" both give 0, so the two forms
        // cannot be told apart afterwards.
        return sign * (hours * 60 + minutes);
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

} // namespace

shell::result<rfc3339_date_time> parse_rfc3339(std::string_view text) {
    return rfc3339_reader(text).read();
}

} // namespace solvane::update
