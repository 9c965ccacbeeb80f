#pragma once

#include <shell/result.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace solvane::update {

// Whether the last label of a domain (a trailing dot aside) is a number, decimal or "0x" hex:
// such a host is read as an IPv4 address or refused, never looked up as a name.
[[nodiscard]] bool ends_in_a_number(std::string_view domain);

// Reads one to four numbers, each decimal, octal with a leading 0 or hex with "0x", the last one
// filling the bytes that are left; a trailing dot is allowed.
[[nodiscard]] shell::result<std::uint32_t> parse_ipv4(std::string_view text);

// Four decimal numbers joined by dots.
[[nodiscard]] std::string serialize_ipv4(std::uint32_t address);

} // namespace solvane::update
