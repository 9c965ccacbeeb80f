#pragma once

#include <shell/result.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace solvane::update {

// The proxies the process environment asks for, by the scheme of the request URL.
struct proxy_environment {
    std::optional<std::string> http;
    std::optional<std::string> https;
    // Host patterns that go direct, in the comma-separated form of NO_PROXY.
    std::optional<std::string> no_proxy;
};

using environment_lookup = std::function<std::optional<std::string>(std::string_view name)>;

// Reads ALL_PROXY, HTTP_PROXY, HTTPS_PROXY and NO_PROXY, each also in lower case, the upper-case
// name first and a scheme's own variable before ALL_PROXY. Empty values count as unset.
// HTTP_PROXY is not read when REQUEST_METHOD is set: under CGI a request header named "Proxy"
// arrives as that variable, and a client must not let a caller pick its proxy.
[[nodiscard]] proxy_environment read_proxy_environment(environment_lookup const& lookup);

// The process's own environment.
[[nodiscard]] std::optional<std::string> process_environment_value(std::string_view name);

// A proxy URL in the form libcurl is given: a text without a scheme means http. Only http,
// https and the socks schemes are accepted.
[[nodiscard]] shell::result<std::string> normalise_proxy_url(std::string_view text);

} // namespace solvane::update
