#pragma once

#include <string>
#include <string_view>

namespace solvane::update {

struct endpoint_values {
    // Canonical version text; percent-encoded before it is inserted.
    std::string current_version;
    std::string target;
    std::string arch;
    std::string bundle_type;
};

// Replaces the placeholders of an endpoint URL's text, first in their percent-encoded forms,
// then in their plain forms, each step over the text the step before produced.
[[nodiscard]] std::string fill_endpoint_template(std::string_view endpoint,
                                                 endpoint_values const& values);

// Percent-encodes the control bytes, "+", DEL and every byte from 0x80 up.
[[nodiscard]] std::string encode_version_for_url(std::string_view version);

} // namespace solvane::update
