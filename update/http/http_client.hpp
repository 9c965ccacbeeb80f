#pragma once

#include "update/http/http_header.hpp"

#include <shell/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::update {

// Sent with every request of the update road: the update component's name and version.
inline constexpr std::string_view updater_user_agent = "solvane-update-client/1.0.0";

struct http_client_options {
    // Turn the server certificate check, or the host-name check, off; only ever when true.
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
    // Serves every scheme when set; rejected unless http, https or socks.
    std::optional<std::string> proxy;
    // Turns every proxy off, the environment's included.
    bool no_proxy = false;
    // Refuses http for the request and for every redirect it follows.
    bool https_only = false;
    // Replaces the system's trust store: only tests set it, to trust a throwaway CA.
    std::optional<std::filesystem::path> ca_file;
};

struct http_response_head {
    long status = 0;
    // In the order received; names as the server wrote them.
    std::vector<http_header> headers;
    // The URL that answered, after redirects.
    std::string url;
};

// The first header of that name, compared without regard to case.
[[nodiscard]] std::optional<std::string_view> find_header(std::vector<http_header> const& headers,
                                                          std::string_view name);

enum class body_choice { read, skip };

using head_handler = std::function<body_choice(http_response_head const&)>;
using body_handler = std::function<shell::result<void>(std::span<std::uint8_t const>)>;

// An HTTP/1.1 client over TLS 1.2 or later that verifies server certificates against the system
// trust store, follows at most 10 redirects (301, 302, 303, 307 and 308, as the Fetch Standard
// has them) and has no time-out (the connect phase waits the longest libcurl allows, about 24.8
// days). A body comes as the server sent it: no coding is undone but chunked framing. Build one
// per request attempt.
class http_client {
  public:
    // Fails with "builder error" when the client or a proxy it would use cannot be set up.
    [[nodiscard]] static shell::result<http_client> create(http_client_options options);

    http_client(http_client&&) noexcept;
    http_client& operator=(http_client&&) noexcept;
    ~http_client();

    // GETs the absolute URL. Once the final response's status and headers are in, on_head is
    // called exactly once and chooses whether the body is read; on_body then gets each piece as
    // it arrives. An error before on_head ran means no response came ("builder error",
    // "error sending request", each for the URL asked, or "error following redirect" for the
    // URL whose redirect could not be followed); an error after it is on_body's own or "request
    // or response body error" for the URL, also for a body shorter than its Content-Length, one
    // with lengths that disagree, or one in a transfer coding other than chunked (of which no
    // byte reaches on_body). Skipping the body is not an error. A redirect target is checked as
    // the URL itself is and gets the proxy of its own scheme; the Authorization, Cookie and
    // Proxy-Authorization headers go to the first URL's origin only. The status is the one libcurl
    // read. A handler that runs out of memory fails the request or its body in the same words;
    // anything else a handler throws comes out of get, never through libcurl.
    [[nodiscard]] shell::result<http_response_head> get(std::string const& url,
                                                        std::vector<http_header> const& headers,
                                                        head_handler const& on_head,
                                                        body_handler const& on_body);

  private:
    struct state;
    explicit http_client(std::unique_ptr<state> state);

    std::unique_ptr<state> m_state;
};

} // namespace solvane::update
