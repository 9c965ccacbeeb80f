#include "update/http/http_client.hpp"

#include "update/http/content_length.hpp"
#include "update/http/http_error.hpp"
#include "update/http/proxy_environment.hpp"
#include "update/url/absolute_url.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <mutex>
#include <new>

namespace solvane::update {

namespace {

// A server that sends header after header could otherwise grow memory without end.
constexpr std::size_t maximum_response_head_bytes = 1024 * 1024;
constexpr long maximum_redirects = 10;

struct easy_handle_deleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct header_list_deleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using easy_handle = std::unique_ptr<CURL, easy_handle_deleter>;
using header_list = std::unique_ptr<curl_slist, header_list_deleter>;

bool initialise_curl() {
    static std::once_flag once;
    static bool initialised = false;
    std::call_once(once, [] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return initialised;
}

char lower(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                : character;
}

bool equal_ignoring_case(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char a, char b) { return lower(a) == lower(b); });
}

bool is_token_character(char character) {
    if ((character >= '0' && character <= '9') || (character >= 'a' && character <= 'z') ||
        (character >= 'A' && character <= 'Z'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(character) != std::string_view::npos;
}

// Names and values go into the request as written: a line break in one would start a header
// of its own.
bool is_valid_header(http_header const& header) {
    if (header.name.empty() ||
        !std::all_of(header.name.begin(), header.name.end(), is_token_character))
        return false;
    return header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The redirect statuses of the Fetch Standard, as browsers follow them. Any other 3xx is a final
// answer: 304 is no redirect at all, 305 and 306 are retired, and 300 leaves the choice open.
bool is_followed_redirect(long status, std::vector<http_header> const& headers) {
    switch (status) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return find_header(headers, "Location").has_value();
    default:
        return false;
    }
}

// Credentials that go only to the origin the request was made for, never to one it is
// redirected to.
bool is_credential(http_header const& header) {
    return equal_ignoring_case(header.name, "Authorization") ||
           equal_ignoring_case(header.name, "Cookie") ||
           equal_ignoring_case(header.name, "Proxy-Authorization");
}

// Calls visit with each element of a comma-separated header list, trimmed, while it returns
// true; false when it stopped at one.
template <typename Visit> bool visit_list_elements(std::string_view values, Visit const& visit) {
    while (true) {
        auto comma = values.find(',');
        if (!visit(trim(values.substr(0, comma))))
            return false;
        if (comma == std::string_view::npos)
            return true;
        values.remove_prefix(comma + 1);
    }
}

bool has_body(long status) {
    return status >= 200 && status != 204 && status != 304;
}

// True when every Transfer-Encoding header names chunked and nothing else. libcurl undoes a
// gzip or deflate transfer coding by itself, however far the body inflates, so a few megabytes
// on the wire could take gigabytes; chunked only frames the body and changes none of its bytes.
bool is_only_chunked(std::vector<http_header> const& headers) {
    for (auto const& header : headers) {
        if (!equal_ignoring_case(header.name, "Transfer-Encoding"))
            continue;
        // A list may hold empty elements; they name nothing.
        if (!visit_list_elements(header.value, [](std::string_view coding) {
                return coding.empty() || equal_ignoring_case(coding, "chunked");
            }))
            return false;
    }
    return true;
}

// Scheme, user information, host and port of a normalised URL text.
std::string_view origin_of(absolute_url const& url) {
    std::string_view text = url.text;
    auto authority = text.find("://");
    if (authority == std::string_view::npos)
        return text;
    return text.substr(0, text.find_first_of("/?#", authority + 3));
}

// The body's length as the head frames it: none when it gives no length, or when chunked
// framing stands in for it. Lengths that disagree (in repeated headers or in one list), one that
// is no number, or a transfer coding other than chunked leave no sound frame at all.
struct body_frame {
    std::optional<std::uint64_t> length;
    bool broken = false;
};

body_frame read_body_frame(long status, std::vector<http_header> const& headers) {
    body_frame frame;
    if (!has_body(status))
        return frame;
    if (find_header(headers, "Transfer-Encoding")) {
        frame.broken = !is_only_chunked(headers);
        return frame;
    }
    for (auto const& header : headers) {
        if (!equal_ignoring_case(header.name, "Content-Length"))
            continue;
        bool agree = visit_list_elements(header.value, [&frame](std::string_view value) {
            auto length = parse_content_length(value);
            if (!length || (frame.length && *frame.length != *length))
                return false;
            frame.length = length;
            return true;
        });
        if (!agree)
            return body_frame{std::nullopt, true};
    }
    return frame;
}

// What one exchange (one request, one response) has seen so far; the libcurl callbacks write
// into it.
struct transfer {
    head_handler const* on_head = nullptr;
    body_handler const* on_body = nullptr;
    std::string url;

    // The response whose head is being read or was read last.
    std::vector<http_header> headers;
    std::size_t head_bytes = 0;
    long status = 0;
    bool head_complete = false;
    bool head_too_large = false;
    // A redirect's head ends the exchange: its body is of no use.
    bool redirected = false;

    bool head_delivered = false;
    body_choice choice = body_choice::read;
    body_frame frame;
    std::uint64_t body_bytes = 0;
    std::optional<shell::error> body_error;
    http_response_head head;

    // What a callback threw, kept until libcurl has returned.
    bool out_of_memory = false;
    std::exception_ptr thrown;

    CURL* handle = nullptr;

    // The status as libcurl itself read the status line: it framed the body by that number, so
    // the caller's choices must rest on the same one.
    long response_code() const {
        long code = 0;
        if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK)
            return 0;
        return code;
    }

    void deliver_head() {
        head.status = status;
        head.headers = headers;
        head.url = url;
        head_delivered = true;
        frame = read_body_frame(status, headers);
        choice = (*on_head)(head);
    }
};

std::size_t read_header_line(transfer& state, char* buffer, std::size_t length) {
    // Trailers of a chunked body: the head has already been handed over.
    if (state.head_delivered)
        return length;
    std::string_view line(buffer, length);
    if (line.empty())
        return length;
    if (line.starts_with("HTTP/")) {
        state.headers.clear();
        state.head_bytes = 0;
        state.head_complete = false;
        state.status = 0;
    }
    state.head_bytes += length;
    if (state.head_bytes > maximum_response_head_bytes) {
        state.head_too_large = true;
        return 0;
    }
    if (line == "\r\n" || line == "\n") {
        state.head_complete = true;
        state.status = state.response_code();
        if (is_followed_redirect(state.status, state.headers)) {
            state.redirected = true;
            return 0;
        }
        // libcurl would start undoing the transfer coding with the first piece of the body, so
        // the head is handed over here and the transfer ends before libcurl reads further.
        if (has_body(state.status) && !is_only_chunked(state.headers)) {
            state.deliver_head();
            return 0;
        }
        return length;
    }
    if (line.starts_with("HTTP/"))
        return length;
    if ((line.front() == ' ' || line.front() == '\t') && !state.headers.empty()) {
        state.headers.back().value += " ";
        state.headers.back().value += trim(line);
        return length;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return length;
    state.headers.push_back(http_header{std::string(trim(line.substr(0, colon))),
                                        std::string(trim(line.substr(colon + 1)))});
    return length;
}

std::size_t read_body_piece(transfer& state, char* buffer, std::size_t length) {
    if (!state.head_delivered)
        state.deliver_head();
    if (state.choice == body_choice::skip)
        return CURL_WRITEFUNC_ERROR;
    // A body whose frame cannot be trusted is not handed on at all.
    if (state.frame.broken)
        return CURL_WRITEFUNC_ERROR;
    auto piece =
        std::span<std::uint8_t const>(reinterpret_cast<std::uint8_t const*>(buffer), length);
    auto accepted = (*state.on_body)(piece);
    if (accepted.is_error()) {
        state.body_error = accepted.release_error();
        return CURL_WRITEFUNC_ERROR;
    }
    state.body_bytes += length;
    return length;
}

// libcurl is C: an exception that unwound through its frames would be undefined behaviour. So
// a callback ends the transfer as a failed write instead. An allocation that failed is then an
// ordinary failure of the request or of its body (a response may announce any length); anything
// else is thrown again once libcurl has returned.
template <typename Read>
std::size_t guarded(transfer& state, std::size_t failure, Read const& read) noexcept {
    try {
        return read();
    } catch (std::bad_alloc const&) {
        state.out_of_memory = true;
    } catch (...) {
        state.thrown = std::current_exception();
    }
    return failure;
}

std::size_t on_header_line(char* buffer, std::size_t size, std::size_t count, void* user_data) {
    auto& state = *static_cast<transfer*>(user_data);
    return guarded(state, 0, [&] { return read_header_line(state, buffer, size * count); });
}

std::size_t on_body_piece(char* buffer, std::size_t size, std::size_t count, void* user_data) {
    auto& state = *static_cast<transfer*>(user_data);
    return guarded(state, CURL_WRITEFUNC_ERROR,
                   [&] { return read_body_piece(state, buffer, size * count); });
}

shell::result<header_list> make_header_list(std::vector<http_header> const& headers,
                                            bool with_credentials) {
    header_list list;
    for (auto const& header : headers) {
        if (!with_credentials && is_credential(header))
            continue;
        // libcurl sends a header with an empty value only when it is written with a semicolon.
        auto line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        auto* appended = curl_slist_append(list.get(), line.c_str());
        if (!appended)
            return shell::error(http_error_text(http_failure_kind::builder));
        list.release();
        list.reset(appended);
    }
    return list;
}

// The outcome of one exchange: the final response's head, or the Location of a redirect.
struct exchange_outcome {
    std::optional<http_response_head> head;
    std::string location;
};

} // namespace

struct http_client::state {
    http_client_options options;
    easy_handle handle;
    // Resolved when the client is built, so that a proxy the client refuses stops it there.
    std::optional<std::string> http_proxy;
    std::optional<std::string> https_proxy;
    std::string no_proxy_hosts;

    bool allows_scheme(std::string const& scheme) const {
        return scheme == "https" || (scheme == "http" && !options.https_only);
    }

    // One request and its response, with no redirect followed.
    shell::result<exchange_outcome> exchange(absolute_url const& url, curl_slist* headers,
                                             head_handler const& on_head,
                                             body_handler const& on_body);
};

std::optional<std::string_view> find_header(std::vector<http_header> const& headers,
                                            std::string_view name) {
    for (auto const& header : headers) {
        if (equal_ignoring_case(header.name, name))
            return std::string_view(header.value);
    }
    return std::nullopt;
}

http_client::http_client(std::unique_ptr<state> state) : m_state(std::move(state)) {}
http_client::http_client(http_client&&) noexcept = default;
http_client& http_client::operator=(http_client&&) noexcept = default;
http_client::~http_client() = default;

shell::result<http_client> http_client::create(http_client_options options) {
    auto builder_error = [] { return shell::error(http_error_text(http_failure_kind::builder)); };
    if (!initialise_curl())
        return builder_error();
    auto built = std::make_unique<state>();
    if (!options.no_proxy) {
        if (options.proxy) {
            auto proxy = normalise_proxy_url(*options.proxy);
            if (proxy.is_error())
                return builder_error();
            built->http_proxy = proxy.value();
            built->https_proxy = proxy.value();
        } else {
            auto environment = read_proxy_environment(process_environment_value);
            for (auto [from, to] : {std::pair{&environment.http, &built->http_proxy},
                                    std::pair{&environment.https, &built->https_proxy}}) {
                if (!*from)
                    continue;
                auto proxy = normalise_proxy_url(**from);
                if (proxy.is_error())
                    return builder_error();
                *to = proxy.release_value();
            }
            built->no_proxy_hosts = environment.no_proxy.value_or("");
        }
    }

    built->handle.reset(curl_easy_init());
    if (!built->handle)
        return builder_error();
    CURL* handle = built->handle.get();
    auto const* protocols = options.https_only ? "https" : "http,https";
    bool set =
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_USERAGENT, std::string(updater_user_agent).c_str()) ==
            CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) ==
            CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) ==
            CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, options.accept_invalid_certs ? 0L : 1L) ==
            CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST,
                         options.accept_invalid_hostnames ? 0L : 2L) == CURLE_OK &&
        // Redirects are followed by get itself.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 0L) == CURLE_OK &&
        // The connect phase, a proxy's CONNECT answer included, has a limit of its own: 0 means
        // libcurl's 300 seconds, so the longest one it takes (about 24.8 days) stands for none.
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX)) == CURLE_OK;
    if (set && options.ca_file) {
        auto path = options.ca_file->string();
        set = curl_easy_setopt(handle, CURLOPT_CAINFO, path.c_str()) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO, path.c_str()) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_PROXY_CAPATH, nullptr) == CURLE_OK;
    }
    if (!set)
        return builder_error();
    built->options = std::move(options);
    return http_client(std::move(built));
}

shell::result<exchange_outcome> http_client::state::exchange(absolute_url const& url,
                                                             curl_slist* headers,
                                                             head_handler const& on_head,
                                                             body_handler const& on_body) {
    auto failure = [&url](http_failure_kind kind) {
        return shell::error(http_error_text(kind, url.text));
    };
    // The proxy is chosen by the scheme of this request's URL.
    auto const& proxy = url.scheme == "https" ? https_proxy : http_proxy;
    auto proxy_text = proxy.value_or("");

    transfer state;
    state.handle = handle.get();
    state.on_head = &on_head;
    state.on_body = &on_body;
    state.url = url.text;
    CURL* curl = handle.get();
    bool set =
        // The parsed text, never the given one: that one may hold a NUL, where libcurl would stop.
        curl_easy_setopt(curl, CURLOPT_URL, url.text.c_str()) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy_text.c_str()) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy_hosts.c_str()) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header_line) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body_piece) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state) == CURLE_OK;
    if (!set)
        return failure(http_failure_kind::builder);

    auto code = curl_easy_perform(curl);
    // The handle may outlive this call: it must not keep pointers into this frame.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);

    if (state.thrown)
        std::rethrow_exception(state.thrown);
    if (state.out_of_memory)
        return failure(state.head_delivered ? http_failure_kind::body : http_failure_kind::request);
    if (state.body_error)
        return state.body_error.value();
    if (state.redirected)
        return exchange_outcome{std::nullopt, std::string(*find_header(state.headers, "Location"))};
    if (code == CURLE_OK) {
        // libcurl also ends without an error when the connection closes inside the head: no
        // response came, only part of one.
        if (!state.head_delivered && !state.head_complete)
            return failure(http_failure_kind::request);
        if (!state.head_delivered)
            state.deliver_head();
        // libcurl takes the last of lengths that disagree, and reads a length too large for it
        // as none: the body must still be as long as the head said.
        if (state.choice == body_choice::read &&
            (state.frame.broken || (state.frame.length && *state.frame.length != state.body_bytes)))
            return failure(http_failure_kind::body);
        return exchange_outcome{state.head, {}};
    }
    if (state.head_delivered) {
        if (state.choice == body_choice::skip && code == CURLE_WRITE_ERROR)
            return exchange_outcome{state.head, {}};
        return failure(http_failure_kind::body);
    }
    // A final response whose head arrived whole and whose body then broke off.
    if (state.head_complete && !state.head_too_large && state.status >= 200) {
        state.deliver_head();
        if (state.choice == body_choice::skip)
            return exchange_outcome{state.head, {}};
        return failure(http_failure_kind::body);
    }
    return failure(http_failure_kind::request);
}

shell::result<http_response_head> http_client::get(std::string const& url,
                                                   std::vector<http_header> const& headers,
                                                   head_handler const& on_head,
                                                   body_handler const& on_body) {
    auto builder_failure = [&url] {
        return shell::error(http_error_text(http_failure_kind::builder, url));
    };
    auto parsed = parse_absolute_url(url);
    if (parsed.is_error() || !m_state->allows_scheme(parsed.value().scheme))
        return builder_failure();
    if (!std::all_of(headers.begin(), headers.end(), is_valid_header))
        return builder_failure();
    auto all_headers = make_header_list(headers, true);
    auto without_credentials = make_header_list(headers, false);
    if (all_headers.is_error() || without_credentials.is_error())
        return builder_failure();

    // Redirects are followed here rather than by libcurl, so that every target is read with the
    // program's own URL parser and gets the checks of a request: its scheme, its host, and the
    // proxy for its scheme.
    auto const first = parsed.release_value();
    auto current = first;
    for (long followed = 0;; ++followed) {
        bool same_origin = origin_of(current) == origin_of(first);
        auto outcome = TRY(m_state->exchange(
            current, same_origin ? all_headers.value().get() : without_credentials.value().get(),
            on_head, on_body));
        if (outcome.head)
            return std::move(*outcome.head);
        auto redirect_failure =
            shell::error(http_error_text(http_failure_kind::redirect, current.text));
        if (followed == maximum_redirects)
            return redirect_failure;
        auto target = resolve_url(outcome.location, current);
        if (target.is_error() || !m_state->allows_scheme(target.value().scheme))
            return redirect_failure;
        current = target.release_value();
    }
}

} // namespace solvane::update
