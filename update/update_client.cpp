/*
 * Turns the application's inputs into a client. It fails in this order: settings errors, no
 * endpoints, the settings check, a bad version, no executable path, then no extract folder.
 */
#include "update/update_client.hpp"

namespace solvane::update {

shell::result<update_client> build_update_client(updater_inputs const& inputs) {
    auto settings = TRY(read_updater_settings(inputs.settings));
    // Tested before the settings check, so an empty list gets its own message.
    if (settings.endpoints.empty())
        return shell::error("Updater does not have any endpoints set.");
    // Start-up has checked this already; checking again keeps a client without a key or with
    // a plain-http endpoint from ever being built.
    TRY(check_updater_settings(settings));
    auto current_version = TRY(parse_semver(inputs.current_version_text));
    // The caller left the path empty and stored the operating system's text for why.
    if (!inputs.executable_path)
        return shell::error(inputs.executable_path_error);
    // An empty result means the path has no folder part, such as a bare file name.
    auto extract_path = inputs.executable_path->parent_path();
    if (extract_path.empty())
        return shell::error("Failed to determine updater package extract path.");

    update_client client;
    // Copied before the settings are moved below.
    client.endpoints = settings.endpoints;
    client.current_version = std::move(current_version);
    client.kind = read_installer_kind();
    client.settings = std::move(settings);
    client.start_arguments = inputs.start_arguments;
    client.executable_path = *inputs.executable_path;
    client.extract_path = std::move(extract_path);
    client.cleanup_before_exit = inputs.cleanup_before_exit;
    client.product_name = inputs.product_name;
    return client;
}

} // namespace solvane::update
