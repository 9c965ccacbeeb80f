#pragma once

#include <shell/assets.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct asset_response {
    std::uint16_t status;
    std::string content_type;
    std::vector<std::uint8_t> body;

    friend bool operator==(asset_response const&, asset_response const&) = default;
};

// The answer to one request of a web view for the page's own origin. `request_path` is the URL's
// path, without query or fragment, still percent-encoded. The decoded path is only ever a key into
// the table, never a file name, so "..", "%2F" or "%00" can name nothing outside it.
[[nodiscard]] asset_response serve_asset_request(asset_table const& assets,
                                                 std::string_view request_path);

} // namespace shell
