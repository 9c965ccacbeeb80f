/*
 * Makes a fresh update folder with a random last component under the system's temporary folder.
 * create_update_folder checks the name parts, resolves the absolute temporary path and hands a
 * prefix and random_folder_suffix to create_update_folder_in, which retries mkdir with new
 * suffixes while a name exists. mkdir with mode 0700 fails on any existing path, so a returned
 * path is always a folder this call created.
 */
#include "update/files/update_folder.hpp"

#include "update/text/os_error.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace solvane::update {

std::string random_folder_suffix() {
    constexpr std::string_view characters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (sodium_init() < 0)
        shell::broken_invariant("the system's random source is not available");
    std::string suffix;
    for (int index = 0; index < 6; ++index)
        suffix.push_back(
            characters[randombytes_uniform(static_cast<std::uint32_t>(characters.size()))]);
    return suffix;
}

shell::result<std::filesystem::path>
create_update_folder_in(std::filesystem::path const& parent, std::string_view name_prefix,
                        std::function<std::string()> const& draw_suffix) {
    for (int attempt = 0; attempt < update_folder_attempts; ++attempt) {
        auto folder = parent / fmt::format("{}{}", name_prefix, draw_suffix());
        if (::mkdir(folder.c_str(), 0700) == 0)
            return folder;
        // Only a name clash is worth another draw; any other error, such as a missing parent or no
        // permission, ends the search.
        if (errno != EEXIST)
            return os_error(errno);
    }
    return shell::error("too many temporary files exist");
}

shell::result<std::filesystem::path> create_update_folder(std::string_view product_name,
                                                          std::string_view release_version_text) {
    // Both come from settings and a parsed version, never with separators, but a name that held
    // one would place the folder somewhere else.
    for (auto part : {product_name, release_version_text}) {
        if (part.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
            return shell::error(fmt::format("`{}` cannot be part of a file name", part));
    }
    std::error_code failure;
    auto parent = std::filesystem::temp_directory_path(failure);
    if (failure)
        return os_error(failure.value());
    parent = std::filesystem::absolute(parent, failure);
    if (failure)
        return os_error(failure.value());
    return create_update_folder_in(
        parent, fmt::format("{}-{}-updater-", product_name, release_version_text),
        random_folder_suffix);
}

} // namespace solvane::update
