/*
 * Tests how a release's download is picked for a client. find_platform_entry tries the keys that
 * platform_candidates builds from the client's platform and installer kind, in order, and returns
 * the first one present. A configured target replaces those candidates with itself. A release
 * whose downloads is a single entry answers every key. When no key is found, the error names the
 * keys that were sought.
 */
#include <update/platform.hpp>

#include <gtest/gtest.h>

namespace {

using namespace solvane::update;

// Builds an entry whose signature is "sig-" followed by the URL, so a test can tell which entry
// was picked from either field; release_value assumes the URL parses.
platform_entry download(std::string const& url) {
    return platform_entry{parse_absolute_url(url).release_value(), "sig-" + url};
}

// A release at version 1.0.1 whose downloads is the given key-to-entry map.
update_release release_with(platform_map platforms) {
    update_release release;
    release.version = parse_semver("1.0.1").release_value();
    release.downloads = std::move(platforms);
    return release;
}

// The default client's key is windows-x86_64. A kind-specific key such as "windows-x86_64-nsis" is
// tried first, then the plain key; the unknown kind tries only the plain key.
TEST(platform, tries_the_kind_specific_key_then_the_plain_one) {
    update_client client;
    auto release = release_with({{"windows-x86_64", download("https://u.example/plain")},
                                 {"windows-x86_64-nsis", download("https://u.example/nsis")}});
    EXPECT_EQ(find_platform_entry(client, release, installer_kind::nsis)->url.text,
              "https://u.example/nsis");
    // This map has no msi key, so the msi lookup falls back to the plain key.
    EXPECT_EQ(find_platform_entry(client, release, installer_kind::msi)->url.text,
              "https://u.example/plain");
    EXPECT_EQ(find_platform_entry(client, release, installer_kind::unknown)->url.text,
              "https://u.example/plain");
    EXPECT_EQ(platform_candidates(client, installer_kind::unknown),
              (std::vector<std::string>{"windows-x86_64"}));
    EXPECT_EQ(platform_candidates(client, installer_kind::appimage),
              (std::vector<std::string>{"windows-x86_64-appimage", "windows-x86_64"}));
}

// Neither key matches windows-x86_64, so the error lists, in the order tried, every candidate that
// was sought.
TEST(platform, names_the_candidates_when_none_is_there) {
    update_client client;
    auto release = release_with({{"linux-x86_64", download("https://u.example/linux")},
                                 {"windows-aarch64", download("https://u.example/arm")}});
    EXPECT_EQ(find_platform_entry(client, release, installer_kind::unknown).get_error().text(),
              "None of the fallback platforms `[\"windows-x86_64\"]` were found in the response "
              "`platforms` object");
    EXPECT_EQ(find_platform_entry(client, release, installer_kind::msi).get_error().text(),
              "None of the fallback platforms `[\"windows-x86_64-msi\", \"windows-x86_64\"]` were "
              "found in the "
              "response `platforms` object");
}

// A set target is the only key looked up, whatever the installer kind, and a missing target gets
// its own message that names it.
TEST(platform, a_configured_target_is_the_only_key_sought) {
    update_client client;
    client.target = "linux-x86_64";
    auto release = release_with({{"linux-x86_64", download("https://u.example/linux")},
                                 {"windows-x86_64", download("https://u.example/plain")}});
    EXPECT_EQ(find_platform_entry(client, release, installer_kind::nsis)->url.text,
              "https://u.example/linux");
    client.target = "beos";
    EXPECT_EQ(find_platform_entry(client, release, installer_kind::nsis).get_error().text(),
              "the platform `beos` was not found in the response `platforms` object");
}

TEST(platform, one_download_serves_every_key) {
    update_client client;
    update_release release;
    // Assigning one entry instead of a map makes it serve any key, even a target that no map would
    // hold.
    release.downloads = download("https://u.example/any");
    EXPECT_EQ(find_platform_entry(client, release, installer_kind::nsis)->signature,
              "sig-https://u.example/any");
    client.target = "beos";
    EXPECT_EQ(find_platform_entry(client, release, installer_kind::unknown)->url.text,
              "https://u.example/any");
}

} // namespace
