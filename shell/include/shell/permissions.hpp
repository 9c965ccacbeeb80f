#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// Scope values of a permission or a grant: what a command may and may not touch.
struct scope_values {
    std::optional<std::vector<nlohmann::json>> allowed;
    std::optional<std::vector<nlohmann::json>> denied;

    friend bool operator==(scope_values const&, scope_values const&) = default;
};

// One permission of a command family, named by its identifier ("allow-set-size").
struct permission_entry {
    std::string identifier;
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
    std::optional<std::string> description;
    scope_values scope;
    // One-byte platform codes; none means the entry holds on every platform.
    std::optional<std::vector<std::uint8_t>> platforms;
    std::optional<std::uint64_t> version;

    friend bool operator==(permission_entry const&, permission_entry const&) = default;
};

// A named group of permissions. An entry names a permission of the same family by its identifier
// alone, and a set of another family as "<family>:<set identifier>".
struct permission_set {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;

    friend bool operator==(permission_set const&, permission_set const&) = default;
};

// Everything that could be granted for one command family.
struct permission_manifest {
    std::optional<permission_set> default_set;
    std::map<std::string, permission_entry> permissions;
    std::map<std::string, permission_set> permission_sets;
    std::optional<nlohmann::json> scope_schema;

    friend bool operator==(permission_manifest const&, permission_manifest const&) = default;
};

// Where a request comes from: the shell's own pages, or a remote web address.
struct request_origin {
    bool is_local = false;
    // The origin as the web view reported it ("https://example.com"); kept for remote matching.
    std::string url;
};

using scope_id = std::uint64_t;

// Which callers a grant covers. A caller is covered when its window label or its web view's
// label is listed ("*" lists every label), and its origin is one the grant admits. A grant for a
// window thus covers every web view inside it.
struct command_grant {
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool admits_local = true;
    // Remote origins admitted, compared whole ("https://example.com:8443").
    std::vector<std::string> remote_origins;
    std::optional<scope_id> scope;

    [[nodiscard]] bool covers(std::string_view window_label, std::string_view webview_label,
                              request_origin const& origin) const;

    friend bool operator==(command_grant const&, command_grant const&) = default;
};

using grant_map = std::map<std::string, std::vector<command_grant>, std::less<>>;

// The grants in force, keyed by the command name as a page sends it.
struct resolved_permissions {
    grant_map command_grants;
    grant_map command_refusals;
    std::map<scope_id, scope_values> grant_scopes;
    std::map<std::string, scope_values, std::less<>> family_scopes;
    bool app_manifest_present = false;
};

// What the command check reads about one request, taken under a single hold of the lock.
struct grant_lookup {
    std::optional<std::vector<command_grant>> grants;
    bool app_manifest_present = false;
};

// The permission data every page command is checked against. Shared by all windows and web views;
// each lookup holds the authority's own lock.
class permission_authority {
  public:
    permission_authority(std::map<std::string, permission_manifest> manifests,
                         resolved_permissions resolved);

    // Moving takes the source's lock, so an authority is moved whole or not at all.
    permission_authority(permission_authority&& other);
    permission_authority& operator=(permission_authority&& other);
    permission_authority(permission_authority const&) = delete;
    permission_authority& operator=(permission_authority const&) = delete;

    // The grants that allow this command to this caller, or none. An entry in the refusals
    // refuses the command to every caller, whichever of its grants would match.
    [[nodiscard]] std::optional<std::vector<command_grant>>
    find_grants(std::string_view command, std::string_view window_label,
                std::string_view webview_label, request_origin const& origin) const;

    [[nodiscard]] bool app_manifest_present() const;

    // find_grants and the flag together, as the command check needs them.
    [[nodiscard]] grant_lookup lookup(std::string_view command, std::string_view window_label,
                                      std::string_view webview_label,
                                      request_origin const& origin) const;

    [[nodiscard]] std::optional<scope_values> grant_scope(scope_id id) const;
    [[nodiscard]] std::optional<scope_values> family_scope(std::string_view family) const;

    // Nothing changes the authority after it is built, so the manifests can be read without the
    // lock.
    [[nodiscard]] std::map<std::string, permission_manifest> const& manifests() const {
        return m_manifests;
    }

  private:
    // The caller holds the lock of other, and its own once it can be shared.
    void take_data_of(permission_authority& other);

    [[nodiscard]] std::optional<std::vector<command_grant>>
    find_grants_locked(std::string_view command, std::string_view window_label,
                       std::string_view webview_label, request_origin const& origin) const;

    mutable std::mutex m_mutex;
    std::map<std::string, permission_manifest> m_manifests;
    grant_map m_allowed;
    grant_map m_denied;
    std::map<scope_id, scope_values> m_grant_scopes;
    // One slot per grant scope, where a command handler keeps the form of the scope it parsed.
    std::map<scope_id, std::optional<nlohmann::json>> m_scope_cache;
    std::map<std::string, scope_values, std::less<>> m_family_scopes;
    bool m_app_manifest_present = false;
};

} // namespace shell
