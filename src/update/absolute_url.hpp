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

} // namespace solvane::update
