#pragma once

#include "update/text/json_document.hpp"
#include "update/text/semver.hpp"
#include "update/url/absolute_url.hpp"

#include <shell/result.hpp>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace solvane::update {

struct platform_entry {
    absolute_url url;
    std::string signature;
};

using platform_map = std::map<std::string, platform_entry>;

// A release as the update server describes it: per-platform downloads, or one download that
// serves every platform.
struct update_release {
    semver version;
    std::optional<std::string> notes;
    // The RFC 3339 text as the manifest gave it, checked.
    std::optional<std::string> pub_date;
    std::variant<platform_map, platform_entry> downloads;
};

// The levels of a manifest whose repeated keys are read: the manifest itself, its platforms
// object and the platform entries.
inline constexpr std::size_t manifest_object_depth = 3;

// The manifest's text as read_update_manifest reads it: the repeats noted to
// manifest_object_depth, and a platform entry that a repeat of its key replaced kept, since
// every entry is read. None when the text is not JSON.
[[nodiscard]] std::optional<json_document> parse_manifest_document(std::string_view text);

// The repeats are those that the parser met (parse_manifest_document): a field that the
// manifest gives twice is refused, as a value that was silently replaced would be trusted.
[[nodiscard]] shell::result<update_release> read_update_manifest(nlohmann::json const& manifest,
                                                                 repeated_keys const& repeats = {});

// Every leading "v" is skipped; the rest must be a semantic version.
[[nodiscard]] shell::result<semver> parse_release_version(nlohmann::json const& value);

} // namespace solvane::update
