#pragma once

#include <shell/result.hpp>

#include <string>
#include <string_view>

namespace solvane::update {

// A domain in its ASCII form, as the WHATWG URL Standard's domain parser gives it: an ASCII
// domain in lower case, any other through UTS #46 ToASCII with the options URLs use
// (non-transitional, so "ß" stays "ß"; no hyphen or DNS length rules), Punycode for the labels
// that need it. A result that is empty or holds a code point no domain may hold is refused.
[[nodiscard]] shell::result<std::string> domain_to_ascii(std::u32string_view domain);

} // namespace solvane::update
