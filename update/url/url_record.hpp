#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::update {

// A URL read into its parts, each already in the form it is written in.
struct url_record {
    std::string scheme;
    std::string username;
    std::string password;
    // Serialised; none for a URL without an authority, empty for "file:///" and the like.
    std::optional<std::string> host;
    // None when absent or when it is the scheme's default port.
    std::optional<std::uint16_t> port;
    // A URL of a scheme that is not special and has no "/" after its ":" keeps its path as one
    // opaque text ("mailto:a@b"); every other one has a list of segments.
    std::optional<std::string> opaque_path;
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    [[nodiscard]] bool is_special() const;
    [[nodiscard]] bool includes_credentials() const {
        return !username.empty() || !password.empty();
    }
};

// The schemes whose URLs always have a host and a path of segments: ftp, file, http, https, ws
// and wss.
[[nodiscard]] bool is_special_scheme(std::string_view scheme);
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

[[nodiscard]] std::string serialize_url(url_record const& url);

} // namespace solvane::update
