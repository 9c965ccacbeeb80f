#pragma once

#include <string>
#include <string_view>

namespace shell {

// A text as a debug form shows it: in double quotes, with quotes, backslashes, control
// characters and the code points that print nothing escaped ("\"", "\\", "\n", "\u{1b}",
// "\u{85}", "\u{200b}"), and each byte that is not part of well-formed UTF-8 written by its
// value ("\x9b"), so an error nested in another stays readable, its end is never in doubt, and
// the whole is always well-formed UTF-8.
[[nodiscard]] std::string debug_quoted(std::string_view text);

} // namespace shell
