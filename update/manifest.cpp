/*
 * Reads an update server's JSON manifest into an update_release. The parser's record of repeated
 * keys is checked at three levels: the top object, the platforms object and each platform entry. A
 * field given twice is therefore refused rather than silently taking one value. With a platforms
 * object, every entry must be valid, including ones that a later duplicate key replaced. Without
 * one, the top-level url and signature form the single download. Fields are checked in read order,
 * so the first bad field decides the error message.
 */
#include "update/manifest.hpp"

#include "update/text/rfc3339.hpp"
#include <shell/json_text.hpp>

#include <fmt/format.h>

namespace solvane::update {

namespace {

// Null when the key is absent; a value that is present but null is returned as a pointer to it.
nlohmann::json const* find_field(nlohmann::json const& object, char const* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

shell::result<std::string> read_string(nlohmann::json const& value) {
    if (!value.is_string())
        return shell::error(shell::json_type_mismatch(value, "a string"));
    return value.get<std::string>();
}

// A field that may be absent or null.
shell::result<std::optional<std::string>> read_optional_string(nlohmann::json const& object,
                                                               char const* key) {
    auto const* value = find_field(object, key);
    // Absent and null both give an empty optional; any other non-string is an error.
    if (!value || value->is_null())
        return std::optional<std::string>{};
    return std::optional<std::string>(TRY(read_string(*value)));
}

shell::result<absolute_url> read_url(nlohmann::json const& value) {
    auto text = TRY(read_string(value));
    auto url = parse_absolute_url(text);
    if (url.is_error())
        return shell::error(fmt::format("invalid value for `url`: {}", url.get_error().text()));
    return url.release_value();
}

// The fields of one object that must not be given twice, each with the name its error gives.
struct known_field {
    char const* key;
    char const* field;
};

// name is another spelling of version, so a repeat of it is reported as a duplicate version.
constexpr known_field manifest_fields[] = {
    {"version", "version"},     {"name", "version"},        {"notes", "notes"},
    {"pub_date", "pub_date"},   {"platforms", "platforms"}, {"url", "url"},
    {"signature", "signature"},
};
constexpr known_field platform_entry_fields[] = {{"url", "url"}, {"signature", "signature"}};

shell::result<void> refuse_repeated_fields(std::span<known_field const> fields,
                                           repeated_keys const& repeats, recorded_object object) {
    for (auto const& field : fields) {
        // Only the listed keys are checked; repeats of other keys pass.
        if (repeats.contains(object, field.key))
            return shell::error(fmt::format("duplicate field `{}`", field.field));
    }
    return shell::ok();
}

shell::result<platform_entry> read_platform_entry(nlohmann::json const& value,
                                                  repeated_keys const& repeats,
                                                  recorded_object object) {
    if (!value.is_object())
        return shell::error(shell::json_type_mismatch(value, "a map"));
    TRY(refuse_repeated_fields(platform_entry_fields, repeats, object));
    auto const* url = find_field(value, "url");
    auto const* signature = find_field(value, "signature");
    std::optional<absolute_url> url_value;
    std::optional<std::string> signature_value;
    // Both fields are read before either is required, so a malformed url is reported before a
    // missing signature.
    if (url)
        url_value = TRY(read_url(*url));
    if (signature)
        signature_value = TRY(read_string(*signature));
    if (!url_value)
        return shell::error("missing field `url`");
    if (!signature_value)
        return shell::error("missing field `signature`");
    return platform_entry{std::move(*url_value), std::move(*signature_value)};
}

shell::result<std::optional<platform_map>> read_platforms(nlohmann::json const& manifest,
                                                          repeated_keys const& repeats) {
    auto const* value = find_field(manifest, "platforms");
    // Absent or null platforms means the single top-level download is used.
    if (!value || value->is_null())
        return std::optional<platform_map>{};
    if (!value->is_object())
        return shell::error(shell::json_type_mismatch(*value, "a map"));
    platform_map platforms;
    // Entries for other platforms are read too: a manifest with one broken entry is broken. So
    // is one whose broken entry a later one under the same key replaced; of good ones, the last
    // serves.
    std::string const platforms_path[] = {"platforms"};
    for (auto const& [key, entry] : value->items()) {
        // Each value that a later repeat of this key replaced is read and must be valid, though
        // only the last value is kept.
        for (auto const& earlier : repeats.replaced(platforms_path, key))
            TRY(read_platform_entry(earlier.value, repeats, earlier.object));
        std::string const path[] = {"platforms", key};
        // Each entry is read with the recorded object at platforms/key, so a repeated url or
        // signature inside it is refused.
        platforms.emplace(key, TRY(read_platform_entry(entry, repeats, repeats.object_at(path))));
    }
    return std::optional<platform_map>(std::move(platforms));
}

shell::result<platform_entry> read_top_level_download(nlohmann::json const& manifest) {
    auto const* url = find_field(manifest, "url");
    // The url is checked before the signature, so when both are missing the url error is given.
    if (!url || url->is_null())
        return shell::error("the `url` field was not set on the updater response");
    auto url_value = TRY(read_url(*url));
    auto const* signature = find_field(manifest, "signature");
    if (!signature || signature->is_null())
        return shell::error("the `signature` field was not set on the updater response");
    auto signature_value = TRY(read_string(*signature));
    return platform_entry{std::move(url_value), std::move(signature_value)};
}

} // namespace

std::optional<json_document> parse_manifest_document(std::string_view text) {
    // Replaced entries are kept only under platforms, where read_platforms reads them again.
    static std::vector<std::string> const kept_objects[] = {{"platforms"}};
    return parse_json_document(text, manifest_object_depth, kept_objects);
}

shell::result<semver> parse_release_version(nlohmann::json const& value) {
    auto owned = TRY(read_string(value));
    std::string_view text = owned;
    // Every leading v is removed: vv1.2.0 is read as 1.2.0.
    while (!text.empty() && text.front() == 'v')
        text.remove_prefix(1);
    return parse_semver(text);
}

shell::result<update_release> read_update_manifest(nlohmann::json const& manifest,
                                                   repeated_keys const& repeats) {
    if (!manifest.is_object())
        return shell::error(shell::json_type_mismatch(manifest, "a map"));
    TRY(refuse_repeated_fields(manifest_fields, repeats, repeated_keys::document_object));
    auto const* version = find_field(manifest, "version");
    auto const* name = find_field(manifest, "name");
    // Giving both version and name is refused even when their values agree.
    if (version && name)
        return shell::error("duplicate field `version`");
    if (!version)
        version = name;

    std::optional<semver> release_version;
    if (version)
        release_version = TRY(parse_release_version(*version));
    auto notes = TRY(read_optional_string(manifest, "notes"));
    auto pub_date = TRY(read_optional_string(manifest, "pub_date"));
    // The date is only checked; the text is kept as given, not the parsed value.
    if (pub_date) {
        auto parsed = parse_rfc3339(*pub_date);
        if (parsed.is_error())
            return shell::error(
                fmt::format("invalid value for `pub_date`: {}", parsed.get_error().text()));
    }
    // Platforms are read before the version's presence is checked, so a broken platform entry is
    // reported even when version is missing.
    auto platforms = TRY(read_platforms(manifest, repeats));
    if (!release_version)
        return shell::error("missing field `version`");

    update_release release{std::move(*release_version), std::move(notes), std::move(pub_date),
                           platform_map{}};
    // A platforms object, even an empty one, means the top-level url and signature are not read.
    if (platforms)
        release.downloads = std::move(*platforms);
    else
        release.downloads = TRY(read_top_level_download(manifest));
    return release;
}

} // namespace solvane::update
