#pragma once

#include "update/http/growing_buffer.hpp"
#include "update/http/http_client.hpp"
#include "update/installer/available_update.hpp"

#include <shell/result.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace solvane::update {

// Called for every piece of the body before it is kept: its length and the total that the
// response announced, when it announced one.
using download_chunk_callback =
    std::function<void(std::size_t piece_length, std::optional<std::uint64_t> total_length)>;
// Called once the whole body has arrived.
using download_finish_callback = std::function<void()>;

// The client settings of the update road for the installer download.
[[nodiscard]] http_client_options download_client_options(available_update const& update);

// The request headers: the update's own, with Accept "application/octet-stream" unless they
// name an Accept of their own.
[[nodiscard]] std::vector<http_header> download_request_headers(available_update const& update);

// "`Download request failed with status: 404 Not Found`"
[[nodiscard]] shell::error download_status_error(long status);

// Fetches the installer into memory, where it is held once. Nothing reaches the disk here: the
// bytes are only written once their signature has been checked.
[[nodiscard]] shell::result<growing_buffer>
download_installer(available_update const& update, download_chunk_callback const& on_chunk,
                   download_finish_callback const& on_finish);

} // namespace solvane::update
