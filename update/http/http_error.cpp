/*
 * Turns an http_failure_kind into its fixed message, with the request URL appended when one is
 * given; the cause of the failure is never included.
 */
#include "update/http/http_error.hpp"

#include <fmt/format.h>

namespace solvane::update {

namespace {

std::string_view kind_text(http_failure_kind kind) {
    // Each kind has one fixed text; a value outside the listed kinds falls through to the request
    // text below.
    switch (kind) {
    case http_failure_kind::builder:
        return "builder error";
    case http_failure_kind::request:
        return "error sending request";
    case http_failure_kind::redirect:
        return "error following redirect";
    case http_failure_kind::body:
        return "request or response body error";
    case http_failure_kind::decode:
        return "error decoding response body";
    }
    return "error sending request";
}

} // namespace

std::string http_error_text(http_failure_kind kind, std::optional<std::string_view> url) {
    if (!url)
        return std::string(kind_text(kind));
    // For example, the body kind with URL U gives "request or response body error for url (U)".
    return fmt::format("{} for url ({})", kind_text(kind), *url);
}

} // namespace solvane::update
