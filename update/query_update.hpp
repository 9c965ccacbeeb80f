#pragma once

#include "update/http/http_client.hpp"
#include "update/installer/available_update.hpp"
#include "update/update_client.hpp"

#include <shell/result.hpp>

#include <optional>

namespace solvane::update {

// The options of every HTTP client the road builds for this client: its TLS switches, proxy,
// the https-only rule for the manifest request unless insecure transport was asked for, and
// last the client's configuration hook.
[[nodiscard]] http_client_options manifest_client_options(update_client const& client);

// Asks each endpoint in turn for the release manifest. None when there is no newer release;
// an error when no endpoint gave a usable manifest or the platform lookup failed.
[[nodiscard]] shell::result<std::optional<available_update>>
query_update(update_client const& client);

} // namespace solvane::update
