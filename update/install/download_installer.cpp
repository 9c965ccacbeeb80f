/*
 * Downloads the installer body into memory for the install step. The client options and request
 * headers come from the available_update. The head handler reads the body only for a 2xx final
 * response and picks up the announced length. The body handler reports progress and appends each
 * piece. A non-2xx status becomes a formatted error after get returns.
 */
#include "update/install/download_installer.hpp"

#include "update/http/content_length.hpp"
#include "update/http/http_status.hpp"

#include <fmt/format.h>

namespace solvane::update {

http_client_options download_client_options(available_update const& update) {
    http_client_options options;
    options.accept_invalid_certs = update.accept_invalid_certs;
    options.accept_invalid_hostnames = update.accept_invalid_hostnames;
    options.proxy = update.proxy;
    options.no_proxy = update.no_proxy;
    // The hook runs last, so it can override any setting copied above.
    if (update.configure_http_client)
        update.configure_http_client(options);
    return options;
}

std::vector<http_header> download_request_headers(available_update const& update) {
    auto headers = update.request_headers;
    // find_header ignores case, so a caller's "accept" header also stops the default from being
    // added.
    if (!find_header(headers, "Accept"))
        headers.push_back(http_header{"Accept", "application/octet-stream"});
    return headers;
}

shell::error download_status_error(long status) {
    return shell::error(
        fmt::format("`Download request failed with status: {}`", http_status_text(status)));
}

shell::result<growing_buffer> download_installer(available_update const& update,
                                                 download_chunk_callback const& on_chunk,
                                                 download_finish_callback const& on_finish) {
    auto headers = download_request_headers(update);
    auto client = TRY(http_client::create(download_client_options(update)));
    // Nothing is set aside for the announced length: any server on the way may announce any.
    growing_buffer buffer;
    std::optional<std::uint64_t> total_length;
    auto head = TRY(client.get(
        update.download_url, headers,
        [&](http_response_head const& response) {
            // Outside 200–299 the body is skipped, and the status is turned into an error once get
            // returns.
            if (response.status < 200 || response.status > 299)
                return body_choice::skip;
            // Without a Content-Length header, total_length stays empty and each progress call
            // gets no total.
            if (auto length = find_header(response.headers, "Content-Length"))
                total_length = parse_content_length(*length);
            return body_choice::read;
        },
        [&](std::span<std::uint8_t const> piece) {
            if (on_chunk)
                on_chunk(piece.size(), total_length);
            // The append's own result is returned, so a failed append stops the body with that
            // error.
            return buffer.append(piece);
        }));
    // Redirects have already been followed, so this is the final response's status.
    if (head.status < 200 || head.status > 299)
        return download_status_error(head.status);
    // This is reached only after a 2xx response whose whole body has been kept.
    if (on_finish)
        on_finish();
    return buffer;
}

} // namespace solvane::update
