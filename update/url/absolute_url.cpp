#include "update/url/absolute_url.hpp"

#include "update/url/url_parser.hpp"

namespace solvane::update {

namespace {

absolute_url from_record(url_record const& url) {
    return absolute_url{serialize_url(url), url.scheme, url.host.value_or(""), url.port};
}

} // namespace

shell::result<absolute_url> parse_absolute_url(std::string_view text) {
    return from_record(TRY(parse_url(text)));
}

shell::result<absolute_url> resolve_url(std::string_view reference, absolute_url const& base) {
    // The text of a parsed URL reads back as the same URL.
    auto base_record = TRY(parse_url(base.text));
    return from_record(TRY(parse_url(reference, &base_record)));
}

} // namespace solvane::update
