/*
 * Turns the host part of a URL into its serialised form. A bracketed host goes to the IPv6 parser.
 * A host of a non-special scheme is only checked and escaped. Any other host is percent-decoded,
 * mapped to ASCII, and then read as IPv4 if its last label is numeric.
 */
#include "update/url/url_host.hpp"

#include "update/text/utf8.hpp"
#include "update/url/percent_encoding.hpp"
#include "update/url/url_code_points.hpp"
#include "update/url/url_domain.hpp"
#include "update/url/url_errors.hpp"
#include "update/url/url_ipv4.hpp"
#include "update/url/url_ipv6.hpp"

#include <shell/percent_decode.hpp>

#include <algorithm>

namespace solvane::update {

namespace {

// Forbidden host code points are refused before any encoding. What passes is kept as it is, apart
// from escaping with the C0 control set.
shell::result<std::string> parse_opaque_host(std::u32string_view input) {
    if (std::any_of(input.begin(), input.end(), url_code_points::is_forbidden_host_code_point))
        return shell::error(url_errors::invalid_domain_character);
    std::string host;
    for (auto code_point : input)
        append_percent_encoded(host, code_point, percent_encode_set::c0_control);
    return host;
}

} // namespace

shell::result<std::string> parse_host(std::u32string_view input, bool is_opaque) {
    if (input.starts_with(U'[')) {
        if (!input.ends_with(U']'))
            return shell::error(url_errors::invalid_ipv6);
        // The brackets are stripped before parsing. "[]" gives an empty view, which parse_ipv6
        // refuses because eight pieces are missing.
        auto address = TRY(parse_ipv6(input.substr(1, input.size() - 2)));
        return "[" + serialize_ipv6(address) + "]";
    }
    if (is_opaque)
        return parse_opaque_host(input);
    std::string bytes;
    for (auto code_point : input)
        append_utf8(bytes, code_point);
    // Percent-decoding works on UTF-8 bytes, so the code points are encoded first and the decoded
    // bytes are read back as code points before the ASCII mapping.
    auto ascii_domain = TRY(domain_to_ascii(decode_utf8(shell::percent_decode(bytes))));
    if (ends_in_a_number(ascii_domain))
        return serialize_ipv4(TRY(parse_ipv4(ascii_domain)));
    return ascii_domain;
}

} // namespace solvane::update
