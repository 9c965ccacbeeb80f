#pragma once

#include <shell/result.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace solvane::update {

// The folders and file an archive entry name stands for, relative to the extraction folder.
// Names that could reach outside it are refused: "..", absolute paths and drive paths such as
// "C:". A backslash separates like a slash, as it does where the installer runs. Empty and "."
// parts are dropped; a name that ends in a separator is a folder.
struct archive_entry_path {
    std::vector<std::string> parts;
    bool is_folder = false;
};

[[nodiscard]] shell::result<archive_entry_path> read_archive_entry_path(std::string_view name);

} // namespace solvane::update
