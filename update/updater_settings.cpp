/*
 * Reads the updater's JSON object into typed settings, with a fixed default for each key that is
 * missing. Every helper treats a JSON null like a missing key. A value of the wrong type fails
 * with the shell's type-mismatch text. The separate check then holds the read settings to the
 * rules for building a client.
 */
#include "update/updater_settings.hpp"

#include <shell/json_text.hpp>

#include <fmt/format.h>

namespace solvane::update {

namespace {

nlohmann::json const* find_present(nlohmann::json const& object, char const* key) {
    auto found = object.find(key);
    // A key set to null counts as absent, so callers see the default.
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

shell::result<bool> read_switch(nlohmann::json const& object, char const* key) {
    auto const* value = find_present(object, key);
    // A missing switch reads as off.
    if (!value)
        return false;
    if (!value->is_boolean())
        return shell::error(shell::json_type_mismatch(*value, "a boolean"));
    return value->get<bool>();
}

shell::result<std::vector<std::string>> read_string_list(nlohmann::json const& value) {
    if (!value.is_array())
        return shell::error(shell::json_type_mismatch(value, "a sequence"));
    std::vector<std::string> texts;
    for (auto const& item : value) {
        // One non-string item fails the whole list; no partial list is returned.
        if (!item.is_string())
            return shell::error(shell::json_type_mismatch(item, "a string"));
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

shell::result<install_mode> read_install_mode(nlohmann::json const& value) {
    if (!value.is_string())
        return shell::error(shell::json_type_mismatch(value, "a string"));
    auto text = value.get<std::string>();
    // The names must match exactly, including case; "Quiet" is rejected.
    if (text == "basicUi")
        return install_mode::basic_ui;
    if (text == "quiet")
        return install_mode::quiet;
    if (text == "passive")
        return install_mode::passive;
    return shell::error(
        fmt::format("unknown variant `{}`, expected one of `basicUi`, `quiet`, `passive`", text));
}

} // namespace

shell::result<updater_settings> read_updater_settings(nlohmann::json const& settings) {
    if (!settings.is_object())
        return shell::error(shell::json_type_mismatch(settings, "a map"));
    updater_settings read;
    if (auto const* endpoints = find_present(settings, "endpoints")) {
        // Endpoints keep their order, and the first URL that fails to parse fails the whole read,
        // with its error prefixed by the key name.
        for (auto const& text : TRY(read_string_list(*endpoints))) {
            auto url = parse_absolute_url(text);
            if (url.is_error())
                return shell::error(
                    fmt::format("invalid value for `endpoints`: {}", url.get_error().text()));
            read.endpoints.push_back(url.release_value());
        }
    }
    if (auto const* pubkey = find_present(settings, "pubkey")) {
        if (!pubkey->is_string())
            return shell::error(shell::json_type_mismatch(*pubkey, "a string"));
        // An empty string is accepted here and is rejected only by check_updater_settings.
        read.pubkey = pubkey->get<std::string>();
    }
    read.dangerous_insecure_transport_protocol =
        TRY(read_switch(settings, "dangerousInsecureTransportProtocol"));
    read.dangerous_accept_invalid_certs = TRY(read_switch(settings, "dangerousAcceptInvalidCerts"));
    read.dangerous_accept_invalid_hostnames =
        TRY(read_switch(settings, "dangerousAcceptInvalidHostnames"));
    // Only the "windows" object holds installMode and installerArgs; the keys are not looked for
    // at the top level.
    if (auto const* windows = find_present(settings, "windows")) {
        if (!windows->is_object())
            return shell::error(shell::json_type_mismatch(*windows, "a map"));
        if (auto const* mode = find_present(*windows, "installMode"))
            read.mode = TRY(read_install_mode(*mode));
        if (auto const* arguments = find_present(*windows, "installerArgs"))
            read.installer_arguments = TRY(read_string_list(*arguments));
    }
    return read;
}

shell::result<void> check_updater_settings(updater_settings const& settings) {
    // A missing key and an empty string are rejected alike.
    if (!settings.pubkey || settings.pubkey->empty())
        return shell::error("The updater configuration has no public key: `pubkey` must be set.");
    // The insecure switch skips the scheme test for every endpoint, not just one.
    if (settings.dangerous_insecure_transport_protocol)
        return shell::ok();
    // An empty endpoint list passes this check; build_update_client rejects it separately.
    for (auto const& endpoint : settings.endpoints) {
        if (endpoint.scheme != "https")
            return shell::error(
                "The configured updater endpoint must use a secure protocol like `https`.");
    }
    return shell::ok();
}

} // namespace solvane::update
