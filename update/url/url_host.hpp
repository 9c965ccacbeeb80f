#pragma once

#include <shell/result.hpp>

#include <string>
#include <string_view>

namespace solvane::update {

// Reads the host of a URL and gives it in its serialised form: a domain in ASCII, an IPv4
// address in dotted decimal, an IPv6 address in brackets, or, for a scheme that is not special
// (is_opaque), the text itself with its bytes outside ASCII escaped.
[[nodiscard]] shell::result<std::string> parse_host(std::u32string_view input, bool is_opaque);

} // namespace solvane::update
