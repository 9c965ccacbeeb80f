#pragma once

#include <string>
#include <string_view>

namespace solvane::update {

// The standard reason phrase of a status code, or "<unknown status code>".
[[nodiscard]] std::string_view http_reason_phrase(long status);

// The three-digit code, a blank and its reason phrase: "404 Not Found".
[[nodiscard]] std::string http_status_text(long status);

} // namespace solvane::update
