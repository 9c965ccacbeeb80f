/*
 * Recognises and reads the IPv4 forms a URL host may take, and prints them back. Both public
 * functions split on dots and drop a single empty trailing label. parse_ipv4_number reads each
 * label in decimal, octal or hex, capping the value. parse_ipv4 then checks each label's range and
 * folds the labels into 32 bits.
 */
#include "update/url/url_ipv4.hpp"

#include "update/url/url_errors.hpp"

#include <shell/hex_digit.hpp>

#include <fmt/format.h>

#include <optional>
#include <vector>

namespace solvane::update {

namespace {

// Larger than any number an address can hold, so that longer digit strings cannot overflow.
constexpr std::uint64_t beyond_every_address = std::uint64_t(1) << 33;

// Always yields at least one part. "" gives one empty part, and "1..2" gives "1", "" and "2".
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        text.remove_prefix(dot + 1);
    }
}

// Fails on an empty label or on a digit outside the radix, so "08" is refused. "0x" alone is hex
// with no digits and reads as 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    int radix = 10;
    if (text.size() >= 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text.front() == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char character : text) {
        auto digit = shell::hex_value(character);
        if (!digit || *digit >= radix)
            return std::nullopt;
        // The cap keeps value at or below 2^33, so the next multiply and add cannot overflow 64
        // bits. Any capped value then fails the range checks in parse_ipv4.
        value =
            std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(*digit),
                     beyond_every_address);
    }
    return value;
}

} // namespace

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_on_dots(domain);
    // With an empty domain the only part is empty and is kept, so back() is valid and the result
    // is false.
    if (parts.size() > 1 && parts.back().empty())
        parts.pop_back();
    auto last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    // This also catches hex labels, including "0x" alone. An all-digit label such as "08" already
    // returned true above, even though it will not parse.
    return parse_ipv4_number(last).has_value();
}

shell::result<std::uint32_t> parse_ipv4(std::string_view text) {
    auto parts = split_on_dots(text);
    if (parts.size() > 1 && parts.back().empty())
        parts.pop_back();
    if (parts.size() > 4)
        return shell::error(url_errors::invalid_ipv4);
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number)
            return shell::error(url_errors::invalid_ipv4);
        numbers.push_back(*number);
    }
    // Every number but the last must fit in one byte.
    for (std::size_t index = 0; index + 1 < numbers.size(); ++index) {
        if (numbers[index] > 255)
            return shell::error(url_errors::invalid_ipv4);
    }
    // With n numbers, the last must be below 2^(8*(5-n)). That is 2^32 for one number and 2^8 for
    // four.
    auto last_limit = std::uint64_t(1) << (8 * (5 - numbers.size()));
    if (numbers.back() >= last_limit)
        return shell::error(url_errors::invalid_ipv4);
    auto address = numbers.back();
    // Number i goes into byte 3-i from the top. "1.2.3" gives (1<<24) + (2<<16) + 3 = 16908291.
    for (std::size_t index = 0; index + 1 < numbers.size(); ++index)
        address += numbers[index] << (8 * (3 - index));
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xff, (address >> 8) & 0xff,
                       address & 0xff);
}

} // namespace solvane::update
