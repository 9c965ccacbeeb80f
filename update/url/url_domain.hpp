#pragma once

#include <shell/result.hpp>

#include <string>
#include <string_view>

namespace solvane::update {

// A domain in its ASCII form: an ASCII domain in lower case, any other through UTS #46
// processing (non-transitional, so "ß" stays "ß"), Punycode for the labels that need it.
[[nodiscard]] shell::result<std::string> domain_to_ascii(std::u32string_view domain);

} // namespace solvane::update
