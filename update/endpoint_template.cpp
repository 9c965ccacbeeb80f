/*
 * Fills an update endpoint URL template. The current version is percent-encoded first by
 * encode_version_for_url. Then fill_endpoint_template runs eight replace_all passes, each over the
 * previous pass's output: the percent-encoded placeholder forms come before the plain ones.
 */
#include "update/endpoint_template.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace solvane::update {

namespace {

std::string replace_all(std::string_view text, std::string_view placeholder,
                        std::string_view value) {
    std::string result;
    std::size_t position = 0;
    while (true) {
        auto found = text.find(placeholder, position);
        if (found == std::string_view::npos)
            break;
        result.append(text.substr(position, found - position));
        result.append(value);
        // Scanning resumes after the placeholder, not after the inserted value, so a value
        // containing the placeholder is not expanded again in the same pass. The placeholder must
        // be non-empty, or position would never advance.
        position = found + placeholder.size();
    }
    result.append(text.substr(position));
    return result;
}

} // namespace

std::string encode_version_for_url(std::string_view version) {
    std::string encoded;
    for (char character : version) {
        auto byte = static_cast<unsigned char>(character);
        // Only control bytes, '+', DEL and bytes from 0x80 up are encoded. For example,
        // "1.2.3+build" becomes "1.2.3%2Bbuild", while '/', '?' and '&' pass through as they are.
        if (byte <= 0x1f || byte == '+' || byte >= 0x7f)
            encoded += fmt::format("%{:02X}", byte);
        else
            encoded.push_back(character);
    }
    return encoded;
}

std::string fill_endpoint_template(std::string_view endpoint, endpoint_values const& values) {
    auto version = encode_version_for_url(values.current_version);
    // %7B and %7D are the percent-encodings of { and }, so "%7B%7Barch%7D%7D" is the encoded form
    // of "{{arch}}". A later step also sees any placeholder text that an earlier value inserted.
    std::array<std::pair<std::string_view, std::string_view>, 8> const steps{{
        {"%7B%7Bcurrent_version%7D%7D", version},
        {"%7B%7Btarget%7D%7D", values.target},
        {"%7B%7Barch%7D%7D", values.arch},
        {"%7B%7Bbundle_type%7D%7D", values.bundle_type},
        {"{{current_version}}", version},
        {"{{target}}", values.target},
        {"{{arch}}", values.arch},
        {"{{bundle_type}}", values.bundle_type},
    }};
    std::string text(endpoint);
    for (auto const& [placeholder, value] : steps)
        text = replace_all(text, placeholder, value);
    return text;
}

} // namespace solvane::update
