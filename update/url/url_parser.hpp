#pragma once

#include "update/url/url_record.hpp"

#include <shell/result.hpp>

#include <string_view>

namespace solvane::update {

// Reads a URL as browsers do: leading and trailing controls and blanks and every tab or line
// break inside are dropped, "\" counts as "/" in a special URL, dot segments are resolved and
// what a part may not hold raw is percent-encoded. A relative reference is read against the
// base when one is given. Bytes that are not UTF-8 count as U+FFFD.
[[nodiscard]] shell::result<url_record> parse_url(std::string_view input,
                                                  url_record const* base = nullptr);

} // namespace solvane::update
