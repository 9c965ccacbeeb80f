#pragma once

#include <shell/result.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace solvane::update {

using ipv6_address = std::array<std::uint16_t, 8>;

// The text between the brackets: up to eight hex pieces, one "::" at most, and an IPv4 address
// in dotted decimal as the last two pieces. A zone ("%eth0") has no place in a URL.
[[nodiscard]] shell::result<ipv6_address> parse_ipv6(std::u32string_view text);

// Lower-case hex pieces, the first longest run of two or more zero pieces written as "::".
[[nodiscard]] std::string serialize_ipv6(ipv6_address const& address);

} // namespace solvane::update
