#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace solvane::update {

enum class http_failure_kind {
    // The client or the request could not be put together.
    builder,
    // No response: connection, proxy, TLS or protocol failure.
    request,
    redirect,
    // The response began but its body could not be read to the end.
    body,
    decode,
};

// "error sending request" and its siblings, followed by " for url (" + URL + ")" when the
// failure belongs to a request URL. The cause underneath is deliberately not part of it.
[[nodiscard]] std::string http_error_text(http_failure_kind kind,
                                          std::optional<std::string_view> url = std::nullopt);

} // namespace solvane::update
