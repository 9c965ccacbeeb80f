/*
 * Decides which command grants apply to a call from a given window, webview and origin. The
 * resolved permission data sits behind one mutex, so concurrent lookups see consistent state. A
 * refusal of a command overrides all its grants. Otherwise the matching grants are returned, or
 * none. A move locks the source, and an assignment locks both objects, before the data changes
 * hands.
 */
#include <shell/permissions.hpp>

#include <algorithm>
#include <utility>

namespace shell {

namespace {

// "*" in a list matches any label.
bool lists_label(std::vector<std::string> const& labels, std::string_view label) {
    return std::any_of(labels.begin(), labels.end(),
                       [&](std::string const& listed) { return listed == "*" || listed == label; });
}

} // namespace

// A grant applies when either the window label or the webview label is listed. A local request
// then needs admits_local, and a remote one needs its URL to equal an entry of remote_origins
// exactly.
bool command_grant::covers(std::string_view window_label, std::string_view webview_label,
                           request_origin const& origin) const {
    if (!lists_label(windows, window_label) && !lists_label(webviews, webview_label))
        return false;
    if (origin.is_local)
        return admits_local;
    return std::find(remote_origins.begin(), remote_origins.end(), origin.url) !=
           remote_origins.end();
}

permission_authority::permission_authority(std::map<std::string, permission_manifest> manifests,
                                           resolved_permissions resolved)
    : m_manifests(std::move(manifests)), m_allowed(std::move(resolved.command_grants)),
      m_denied(std::move(resolved.command_refusals)),
      m_grant_scopes(std::move(resolved.grant_scopes)),
      m_family_scopes(std::move(resolved.family_scopes)),
      m_app_manifest_present(resolved.app_manifest_present) {
    // Every grant scope starts with a cache entry that holds no value yet.
    for (auto const& [id, values] : m_grant_scopes)
        m_scope_cache.emplace(id, std::nullopt);
}

// Only the source is locked, because the object under construction is not yet reachable by other
// threads.
permission_authority::permission_authority(permission_authority&& other) {
    std::lock_guard lock(other.m_mutex);
    take_data_of(other);
}

permission_authority& permission_authority::operator=(permission_authority&& other) {
    // A self-move returns early, since locking would otherwise take the same mutex twice.
    if (this == &other)
        return *this;
    // scoped_lock acquires both mutexes with deadlock avoidance, so two objects moved into each
    // other from two threads cannot deadlock.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    take_data_of(other);
    return *this;
}

// Expects other's mutex to be held, and this one's too when this object is shared. The mutex
// itself is not transferred.
void permission_authority::take_data_of(permission_authority& other) {
    m_manifests = std::move(other.m_manifests);
    m_allowed = std::move(other.m_allowed);
    m_denied = std::move(other.m_denied);
    m_grant_scopes = std::move(other.m_grant_scopes);
    m_scope_cache = std::move(other.m_scope_cache);
    m_family_scopes = std::move(other.m_family_scopes);
    m_app_manifest_present = other.m_app_manifest_present;
}

// Expects m_mutex held, as find_grants and lookup do. Grants are copied out so they stay valid
// after the lock is released. No match, an unknown command and a refusal all give none alike.
std::optional<std::vector<command_grant>>
permission_authority::find_grants_locked(std::string_view command, std::string_view window_label,
                                         std::string_view webview_label,
                                         request_origin const& origin) const {
    // A refusal wins over any grant and covers every caller: refusing more than asked is the
    // safe side of the two possible readings of an entry.
    if (m_denied.contains(command))
        return std::nullopt;

    auto allowed = m_allowed.find(command);
    if (allowed == m_allowed.end())
        return std::nullopt;

    std::vector<command_grant> matching;
    for (auto const& grant : allowed->second) {
        if (grant.covers(window_label, webview_label, origin))
            matching.push_back(grant);
    }
    if (matching.empty())
        return std::nullopt;
    return matching;
}

std::optional<std::vector<command_grant>>
permission_authority::find_grants(std::string_view command, std::string_view window_label,
                                  std::string_view webview_label,
                                  request_origin const& origin) const {
    std::lock_guard lock(m_mutex);
    return find_grants_locked(command, window_label, webview_label, origin);
}

bool permission_authority::app_manifest_present() const {
    std::lock_guard lock(m_mutex);
    return m_app_manifest_present;
}

// Both answers are read under one lock, so they describe the same state, unlike separate calls to
// find_grants and app_manifest_present.
grant_lookup permission_authority::lookup(std::string_view command, std::string_view window_label,
                                          std::string_view webview_label,
                                          request_origin const& origin) const {
    std::lock_guard lock(m_mutex);
    return {find_grants_locked(command, window_label, webview_label, origin),
            m_app_manifest_present};
}

std::optional<scope_values> permission_authority::grant_scope(scope_id id) const {
    std::lock_guard lock(m_mutex);
    auto found = m_grant_scopes.find(id);
    if (found == m_grant_scopes.end())
        return std::nullopt;
    return found->second;
}

std::optional<scope_values> permission_authority::family_scope(std::string_view family) const {
    std::lock_guard lock(m_mutex);
    auto found = m_family_scopes.find(family);
    if (found == m_family_scopes.end())
        return std::nullopt;
    return found->second;
}

} // namespace shell
