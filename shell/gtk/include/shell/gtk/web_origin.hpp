#pragma once

#include <string>
#include <string_view>

namespace shell::gtk {

// "scheme://host[:port]" of a web view's URI, or "null" for a document without a host (about:,
// data:, a URI that does not parse), which no origin rule admits.
[[nodiscard]] std::string origin_of_uri(std::string_view uri);

// The path of a request URI as sent, still percent-encoded, without query or fragment; "/" when
// the URI has none.
[[nodiscard]] std::string request_path_of_uri(std::string_view uri);

// Whether a frame may go to this URI: only to the origin of the window's start page, so a page
// of another origin never takes the window's place and the page's own commands.
[[nodiscard]] bool is_navigation_allowed(std::string_view uri, std::string_view page_origin);

} // namespace shell::gtk
