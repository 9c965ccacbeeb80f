/*
 * Chooses the download for this client from a release. A single top-level download is returned
 * directly; otherwise candidate keys are tried in order in the platforms map and the first one
 * found wins.
 */
#include "update/platform.hpp"

#include <fmt/format.h>

namespace solvane::update {

std::vector<std::string> platform_candidates(update_client const& client, installer_kind kind) {
    if (client.target)
        return {*client.target};
    auto plain = fmt::format("{}-{}", release_os_name, client.arch);
    if (kind == installer_kind::unknown)
        return {plain};
    // For a deb build the candidates are os-arch-deb and then os-arch, where os is release_os_name
    // and arch is the client's arch.
    return {fmt::format("{}-{}", plain, installer_kind_name(kind)), plain};
}

shell::result<platform_entry> find_platform_entry(update_client const& client,
                                                  update_release const& release,
                                                  installer_kind kind) {
    // Without a platforms object the one download serves every platform.
    if (auto const* download = std::get_if<platform_entry>(&release.downloads))
        return *download;
    auto const& platforms = std::get<platform_map>(release.downloads);
    auto candidates = platform_candidates(client, kind);
    for (auto const& key : candidates) {
        if (auto found = platforms.find(key); found != platforms.end())
            return found->second;
    }
    // A configured target gets its own message; otherwise every candidate tried is listed in
    // quotes.
    if (client.target)
        return shell::error(fmt::format(
            "the platform `{}` was not found in the response `platforms` object", *client.target));
    std::vector<std::string> quoted;
    for (auto const& key : candidates)
        quoted.push_back(fmt::format("\"{}\"", key));
    return shell::error(fmt::format(
        "None of the fallback platforms `[{}]` were found in the response `platforms` object",
        fmt::join(quoted, ", ")));
}

} // namespace solvane::update
