/*
 * Asks the client's update endpoints in order for a manifest and turns the first one that reads
 * cleanly into an available_update. Each URL comes from filling the endpoint template with the
 * current version, target, arch and installer kind name. Each request gets a fresh HTTP client
 * built from manifest_client_options. A 204 answer from any endpoint ends the check with no
 * update. Failures before a response head, or while reading a manifest, move on to the next
 * endpoint, and a later success clears any remembered error.
 */
#include "update/query_update.hpp"

#include "update/endpoint_template.hpp"
#include "update/http/http_error.hpp"
#include "update/manifest.hpp"
#include "update/platform.hpp"

namespace solvane::update {

namespace {

std::vector<http_header> manifest_request_headers(update_client const& client) {
    auto headers = client.headers;
    // A caller's own Accept header is left as it is.
    if (!find_header(headers, "Accept"))
        headers.push_back(http_header{"Accept", "application/json"});
    return headers;
}

// What one endpoint gave: a manifest, an answer that stops the whole check, or nothing usable.
struct endpoint_answer {
    // Defaults to nothing, which is what a non-2xx status yields.
    enum class kind { manifest, no_update, nothing } what = kind::nothing;
    json_document manifest;
    std::optional<shell::error> failure;
};

shell::result<endpoint_answer> ask_endpoint(update_client const& client, std::string const& url,
                                            std::vector<http_header> const& headers) {
    auto http = TRY(http_client::create(manifest_client_options(client)));
    bool head_seen = false;
    long status = 0;
    std::string body;
    auto response = http.get(
        url, headers,
        [&](http_response_head const& head) {
            head_seen = true;
            status = head.status;
            // Only 2xx statuses other than 204 have their body read; the rest are skipped.
            bool is_manifest = status >= 200 && status <= 299 && status != 204;
            return is_manifest ? body_choice::read : body_choice::skip;
        },
        [&](std::span<std::uint8_t const> piece) {
            body.append(reinterpret_cast<char const*>(piece.data()), piece.size());
            return shell::ok();
        });
    if (response.is_error()) {
        // A failure before any head is only remembered, and the next endpoint is tried. A failure
        // after a head ends the whole check as a decode error.
        if (!head_seen)
            return endpoint_answer{endpoint_answer::kind::nothing, {}, response.release_error()};
        return shell::error(http_error_text(http_failure_kind::decode));
    }
    if (status == 204)
        return endpoint_answer{endpoint_answer::kind::no_update, {}, std::nullopt};
    // Other non-2xx statuses give nothing with no failure, so an error remembered earlier still
    // stands.
    if (status < 200 || status > 299)
        return endpoint_answer{};
    auto manifest = parse_manifest_document(body);
    // Text that is not JSON ends the check rather than moving on to the next endpoint.
    if (!manifest)
        return shell::error(http_error_text(http_failure_kind::decode));
    return endpoint_answer{endpoint_answer::kind::manifest, std::move(*manifest), std::nullopt};
}

available_update make_available_update(update_client const& client, update_release const& release,
                                       platform_entry const& entry, nlohmann::json manifest,
                                       std::string target) {
    available_update update;
    update.current_version_text = client.current_version.to_string();
    update.release_version_text = release.version.to_string();
    update.release_date = release.pub_date;
    update.release_notes = release.notes;
    update.target = std::move(target);
    update.download_url = entry.url.text;
    update.signature = entry.signature;
    update.raw_manifest = std::move(manifest);
    update.product_name = client.product_name;
    update.request_headers = client.headers;
    update.proxy = client.proxy;
    update.no_proxy = client.no_proxy;
    // When no key is configured, this is an empty string.
    update.public_key = client.settings.pubkey.value_or("");
    update.accept_invalid_certs = client.settings.dangerous_accept_invalid_certs;
    update.accept_invalid_hostnames = client.settings.dangerous_accept_invalid_hostnames;
    update.mode = client.settings.mode;
    update.installer_arguments = client.settings.installer_arguments;
    update.start_arguments = client.start_arguments;
    update.cleanup_before_exit = client.cleanup_before_exit;
    update.configure_http_client = client.configure_http_client;
    return update;
}

} // namespace

http_client_options manifest_client_options(update_client const& client) {
    http_client_options options;
    options.accept_invalid_certs = client.settings.dangerous_accept_invalid_certs;
    options.accept_invalid_hostnames = client.settings.dangerous_accept_invalid_hostnames;
    options.proxy = client.proxy;
    options.no_proxy = client.no_proxy;
    // A manifest fetched over plain http could name any installer; redirects get the same rule.
    options.https_only = !client.settings.dangerous_insecure_transport_protocol;
    // The hook runs last, so it can change any option set above, https_only included.
    if (client.configure_http_client)
        client.configure_http_client(options);
    return options;
}

shell::result<std::optional<available_update>> query_update(update_client const& client) {
    auto headers = manifest_request_headers(client);
    // Without a configured target, the release OS name fills the template.
    auto target = client.target.value_or(std::string(release_os_name));
    endpoint_values values{client.current_version.to_string(), target, client.arch,
                           std::string(installer_kind_name(client.kind))};

    std::optional<shell::error> remembered;
    std::optional<update_release> release;
    nlohmann::json manifest;
    for (auto const& endpoint : client.endpoints) {
        // A template that does not yield an absolute URL ends the check.
        auto url = TRY(parse_absolute_url(fill_endpoint_template(endpoint.text, values)));
        auto answer = TRY(ask_endpoint(client, url.text, headers));
        // Later endpoints are not asked once one says there is no update.
        if (answer.what == endpoint_answer::kind::no_update)
            return std::optional<available_update>{};
        if (answer.what == endpoint_answer::kind::nothing) {
            if (answer.failure)
                remembered = std::move(answer.failure);
            continue;
        }
        auto read = read_update_manifest(answer.manifest.value, answer.manifest.repeats);
        if (read.is_error()) {
            // A manifest that fails to read is remembered, and the next endpoint is tried.
            remembered = read.release_error();
            continue;
        }
        release = read.release_value();
        manifest = std::move(answer.manifest.value);
        remembered.reset();
        break;
    }
    if (!release) {
        // The most recently remembered failure is returned; if there is none, a generic message is
        // returned.
        if (remembered)
            return *remembered;
        return shell::error("Could not fetch a valid release JSON from the remote");
    }

    // Only a strictly greater version counts as newer; an equal or older release gives no update.
    bool is_newer = release->version > client.current_version;
    // The lookup is made even for a release that is not newer, so a manifest that lacks this
    // platform is reported rather than passed off as "up to date".
    auto entry = TRY(find_platform_entry(client, *release, client.kind));
    if (!is_newer)
        return std::optional<available_update>{};
    return std::optional<available_update>(
        make_available_update(client, *release, entry, std::move(manifest), std::move(target)));
}

} // namespace solvane::update
