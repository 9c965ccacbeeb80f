#pragma once

#include <shell/result.hpp>

#include <string>
#include <string_view>

namespace solvane::update {

struct absolute_url {
    // The normalised text: scheme and host in lower case, a default port left out, spaces and
    // bytes outside ASCII percent-encoded.
    std::string text;
    std::string scheme;
};

[[nodiscard]] shell::result<absolute_url> parse_absolute_url(std::string_view text);

// Reads a reference, such as a redirect's Location, against the URL it came from, as a browser
// resolves a link; the result is checked as parse_absolute_url checks a URL.
[[nodiscard]] shell::result<absolute_url> resolve_url(std::string_view reference,
                                                      absolute_url const& base);

} // namespace solvane::update
