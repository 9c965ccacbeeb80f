/*
 * Tests the table that solvane::permission_manifests builds, a map from family name to
 * shell::permission_manifest, read once through the cached manifests() accessor. Each family holds
 * a "default" set and, for each command, one allow- and one deny- entry whose identifier is the
 * command with '_' turned into '-'. commands_of rebuilds a family's command list from its allow-
 * entries. The tests pin the family list, the counts, the ordering, the contents of default sets,
 * command names shared between families, and that empty_resolved_permissions grants nothing.
 */
#include "config/permission_manifests.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using manifest_map = std::map<std::string, shell::permission_manifest>;

manifest_map const& manifests() {
    // The map is built on first call and then kept, so every test reads the same map without
    // rebuilding it.
    static manifest_map const built = solvane::permission_manifests();
    return built;
}

// Identifiers use hyphens where command names use underscores; for example, set_icon becomes
// allow-set-icon.
std::string with_hyphens(std::string text) {
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

// The commands of a family, read back from its allow- entries.
std::vector<std::string> commands_of(shell::permission_manifest const& manifest) {
    std::vector<std::string> commands;
    // Only allow- entries are read, so each command is counted once even though its deny- entry
    // names it too.
    for (auto const& [identifier, entry] : manifest.permissions) {
        if (identifier.starts_with("allow-"))
            commands.insert(commands.end(), entry.commands_allowed.begin(),
                            entry.commands_allowed.end());
    }
    return commands;
}

// std::map orders family names bytewise, so "core" comes before "core:app" as its prefix and
// "updater" comes last.
TEST(permission_manifests, holds_the_eleven_families_in_byte_order) {
    std::vector<std::string> families;
    for (auto const& [family, manifest] : manifests())
        families.push_back(family);
    EXPECT_EQ(families,
              (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                        "core:path", "core:resources", "core:tray", "core:webview",
                                        "core:window", "updater"}));
}

TEST(permission_manifests, counts_per_family_and_in_all) {
    struct row {
        std::string family;
        std::size_t default_set_entries;
        std::size_t permission_entries;
        std::size_t commands;
    };
    // Each row gives the default set size, the number of permission entries and the number of
    // commands. Entries are always twice the commands, for example 156 = 2 × 78 for core:window,
    // except in core, which has only a default set.
    std::vector<row> const rows{
        {"core", 9, 0, 0},           {"core:app", 8, 30, 15},
        {"core:event", 4, 8, 4},     {"core:image", 5, 10, 5},
        {"core:menu", 22, 44, 22},   {"core:path", 8, 16, 8},
        {"core:resources", 1, 2, 1}, {"core:tray", 12, 24, 12},
        {"core:webview", 4, 36, 18}, {"core:window", 28, 156, 78},
        {"updater", 4, 8, 4},
    };
    std::size_t default_set_entries = 0;
    std::size_t permission_entries = 0;
    std::size_t commands = 0;
    std::set<std::string> distinct_names;
    for (auto const& expected : rows) {
        SCOPED_TRACE(expected.family);
        auto const& manifest = manifests().at(expected.family);
        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->permissions.size(), expected.default_set_entries);
        EXPECT_EQ(manifest.permissions.size(), expected.permission_entries);
        auto const family_commands = commands_of(manifest);
        EXPECT_EQ(family_commands.size(), expected.commands);
        default_set_entries += manifest.default_set->permissions.size();
        permission_entries += manifest.permissions.size();
        commands += family_commands.size();
        distinct_names.insert(family_commands.begin(), family_commands.end());
    }
    // The row sums are 105 default entries, 334 permission entries and 167 commands.
    EXPECT_EQ(default_set_entries, 105u);
    EXPECT_EQ(permission_entries, 334u);
    EXPECT_EQ(commands, 167u);
    // The 167 commands hold 8 repeats across families: close, is_enabled, set_enabled and
    // set_title once each, and new and set_icon twice each. That leaves 159 distinct names.
    EXPECT_EQ(distinct_names.size(), 159u);
}

TEST(permission_manifests, commands_and_identifiers_are_in_byte_order) {
    for (auto const& [family, manifest] : manifests()) {
        SCOPED_TRACE(family);
        auto const commands = commands_of(manifest);
        // commands_of follows the order of the allow- entries, so sorted identifiers must give
        // sorted commands; in core:app, for example, "app_hide" comes first and "version" last.
        EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
        // Byte order puts every allow- entry before every deny- entry.
        auto const first_deny =
            std::find_if(manifest.permissions.begin(), manifest.permissions.end(),
                         [](auto const& item) { return item.first.starts_with("deny-"); });
        // The first deny- entry splits the range in two; everything before it must be allow- and
        // everything from it on must be deny-.
        EXPECT_TRUE(std::all_of(manifest.permissions.begin(), first_deny,
                                [](auto const& item) { return item.first.starts_with("allow-"); }));
        EXPECT_TRUE(std::all_of(first_deny, manifest.permissions.end(),
                                [](auto const& item) { return item.first.starts_with("deny-"); }));
    }
    EXPECT_EQ(commands_of(manifests().at("core:app")),
              (std::vector<std::string>{
                  "app_hide", "app_show", "bundle_type", "default_window_icon",
                  "fetch_data_store_identifiers", "identifier", "name", "register_listener",
                  "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
                  "shell_version", "supports_multiple_windows", "version"}));
    EXPECT_EQ(commands_of(manifests().at("updater")),
              (std::vector<std::string>{"check", "download", "download_and_install", "install"}));
}

TEST(permission_manifests, each_command_has_one_allow_and_one_deny_entry_and_nothing_else) {
    for (auto const& [family, manifest] : manifests()) {
        SCOPED_TRACE(family);
        for (auto const& command : commands_of(manifest)) {
            SCOPED_TRACE(command);
            auto const allow = manifest.permissions.find("allow-" + with_hyphens(command));
            auto const deny = manifest.permissions.find("deny-" + with_hyphens(command));
            ASSERT_NE(allow, manifest.permissions.end());
            ASSERT_NE(deny, manifest.permissions.end());
            shell::permission_entry expected_allow;
            expected_allow.identifier = allow->first;
            expected_allow.commands_allowed = {command};
            // The entry must equal one that sets only the identifier and a single command, so no
            // other field of permission_entry may be filled.
            EXPECT_EQ(allow->second, expected_allow);
            shell::permission_entry expected_deny;
            expected_deny.identifier = deny->first;
            expected_deny.commands_denied = {command};
            EXPECT_EQ(deny->second, expected_deny);
        }
        // Together with the two lookups per command, a size of exactly twice the command count
        // rules out any entry beyond these pairs.
        EXPECT_EQ(manifest.permissions.size(), 2 * commands_of(manifest).size());
    }
}

TEST(permission_manifests, default_sets_name_allow_entries_of_their_own_family) {
    for (auto const& [family, manifest] : manifests()) {
        SCOPED_TRACE(family);
        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
        // core's default set names the default sets of other families rather than allow- entries,
        // so it is checked by its own test.
        if (family == "core")
            continue;
        for (auto const& entry : manifest.default_set->permissions) {
            SCOPED_TRACE(entry);
            EXPECT_TRUE(entry.starts_with("allow-"));
            EXPECT_TRUE(manifest.permissions.contains(entry));
        }
    }
    // Default sets keep their own order, not byte order: core:app starts with "allow-version".
    EXPECT_EQ(manifests().at("core:app").default_set->permissions,
              (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version",
                                        "allow-identifier", "allow-bundle-type",
                                        "allow-register-listener", "allow-remove-listener",
                                        "allow-supports-multiple-windows"}));
    EXPECT_EQ(manifests().at("core:webview").default_set->permissions,
              (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position",
                                        "allow-webview-size", "allow-internal-toggle-devtools"}));
}

TEST(permission_manifests, core_default_set_names_the_other_core_default_sets) {
    auto const& entries = manifests().at("core").default_set->permissions;
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "core:path:default", "core:event:default", "core:window:default",
                           "core:webview:default", "core:app:default", "core:image:default",
                           "core:resources:default", "core:menu:default", "core:tray:default"}));
    for (auto const& entry : entries) {
        SCOPED_TRACE(entry);
        // Splitting at the last ':' turns "core:path:default" into family "core:path" and set name
        // "default".
        auto const family = entry.substr(0, entry.rfind(':'));
        ASSERT_TRUE(manifests().contains(family));
        EXPECT_EQ(manifests().at(family).default_set->identifier, entry.substr(family.size() + 1));
    }
}

TEST(permission_manifests, longest_identifiers_have_35_characters) {
    std::size_t longest = 0;
    for (auto const& [family, manifest] : manifests()) {
        for (auto const& [identifier, entry] : manifest.permissions)
            longest = std::max(longest, identifier.size());
    }
    std::vector<std::string> of_that_length;
    for (auto const& [family, manifest] : manifests()) {
        for (auto const& [identifier, entry] : manifest.permissions) {
            if (identifier.size() == longest)
                of_that_length.push_back(identifier);
        }
    }
    // Both longest identifiers are "allow-" plus a 29-character command.
    EXPECT_EQ(longest, 35u);
    // Two commands of the same length share the record.
    EXPECT_EQ(of_that_length, (std::vector<std::string>{"allow-set-as-windows-menu-for-nsapp",
                                                        "allow-set-visible-on-all-workspaces"}));
}

TEST(permission_manifests, shared_command_names_have_entries_in_each_of_their_families) {
    struct row {
        std::string command;
        std::vector<std::string> families;
    };
    std::vector<row> const rows{
        {"close", {"core:resources", "core:window"}},
        {"new", {"core:image", "core:menu", "core:tray"}},
        {"set_icon", {"core:menu", "core:tray", "core:window"}},
        {"is_enabled", {"core:menu", "core:window"}},
        {"set_enabled", {"core:menu", "core:window"}},
        {"set_title", {"core:tray", "core:window"}},
    };
    for (auto const& expected : rows) {
        SCOPED_TRACE(expected.command);
        std::vector<std::string> families;
        for (auto const& [family, manifest] : manifests()) {
            // Families are gathered in map order, so each expected list is written sorted.
            if (manifest.permissions.contains("allow-" + with_hyphens(expected.command)))
                families.push_back(family);
        }
        EXPECT_EQ(families, expected.families);
    }
}

TEST(permission_manifests, carry_no_permission_sets_and_no_scope_schema) {
    for (auto const& [family, manifest] : manifests()) {
        SCOPED_TRACE(family);
        EXPECT_TRUE(manifest.permission_sets.empty());
        EXPECT_FALSE(manifest.scope_schema.has_value());
    }
}

TEST(permission_manifests, resolved_permissions_grant_nothing) {
    // The resolved permissions must come back with no grants, refusals or scopes, and with no app
    // manifest marked as present.
    auto const resolved = solvane::empty_resolved_permissions();
    EXPECT_TRUE(resolved.command_grants.empty());
    EXPECT_TRUE(resolved.command_refusals.empty());
    EXPECT_TRUE(resolved.grant_scopes.empty());
    EXPECT_TRUE(resolved.family_scopes.empty());
    EXPECT_FALSE(resolved.app_manifest_present);
}

} // namespace
