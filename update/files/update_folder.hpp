#pragma once

#include <shell/result.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace solvane::update {

// Six letters or digits, A to Z, a to z and 0 to 9, from the system's random source.
[[nodiscard]] std::string random_folder_suffix();

// How many names are drawn before the folder gives up with "too many temporary files exist".
inline constexpr int update_folder_attempts = 1024;

// A new folder, product name + "-" + version + "-updater-" + six random characters, in the
// system's temporary folder. It is made with mkdir, so a path that exists already (a folder, a
// file or a link someone planted) is never reused; another name is drawn instead.
[[nodiscard]] shell::result<std::filesystem::path>
create_update_folder(std::string_view product_name, std::string_view release_version_text);

// The same in a given parent with a given source of suffixes.
[[nodiscard]] shell::result<std::filesystem::path>
create_update_folder_in(std::filesystem::path const& parent, std::string_view name_prefix,
                        std::function<std::string()> const& draw_suffix);

} // namespace solvane::update
