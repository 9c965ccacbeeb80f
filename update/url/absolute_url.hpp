#pragma once

#include <shell/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace solvane::update {

struct absolute_url {
    // The URL as browsers write it out once they have read it: scheme and domain in lower case,
    // an internationalised domain in its ASCII form, numbers of an IPv4 address in dotted
    // decimal, dot segments resolved, a default port left out and what a part may not hold raw
    // percent-encoded. This is the text that is handed on, so that whoever reads it again finds
    // the host that was read here.
    std::string text;
    std::string scheme;
    // Serialised as in the text (an IPv6 address in brackets); empty when the URL has none.
    std::string host = {};
    // None when the URL names none or names its scheme's default port.
    std::optional<std::uint16_t> port = {};
};

[[nodiscard]] shell::result<absolute_url> parse_absolute_url(std::string_view text);

// Reads a reference, such as a redirect's Location, against the URL it came from, as a browser
// resolves a link.
[[nodiscard]] shell::result<absolute_url> resolve_url(std::string_view reference,
                                                      absolute_url const& base);

} // namespace solvane::update
