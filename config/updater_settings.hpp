#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace solvane {

inline constexpr std::string_view update_endpoint = "https://updates.kestrovin.com/latest.json";

// The public half of the release signing key, as base64 of the minisign public-key text.
inline constexpr std::string_view update_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjNBNERGMTM2NURCMkM0QwpSV1JNTE50bEU5K2tZNl"
    "JB"
    "L2hPbUZYSFVJc1M2ZG1ZWXk5SEFRcVlld0sxL3JjMDNsVFlzRUdRSgo=";

// The update component's settings: exactly `endpoints` and `pubkey`.
[[nodiscard]] nlohmann::json updater_settings();

} // namespace solvane
