/*
 * Exercises http_client against local test servers created once for the suite: a plain one, and
 * three TLS ones whose certificates are trusted, untrusted or issued for another name. fetch
 * builds a client from the given options, runs one GET, and gathers the head, the body, the error
 * text, and whether any body byte arrived before the head handler ran. Routes cover redirects,
 * malformed or cut answers, transfer codings and odd statuses; raw_answer lets a route send exact
 * bytes. A proxy subclass adds a recording proxy and checks which environment variables and
 * options send requests through it.
 */
#include <update/http/http_client.hpp>

#include "compressed_bodies.hpp"
#include "update_test_tools.hpp"

#include <test_servers.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace solvane::update;
using update_test::http_test_server;
using update_test::route;
using update_test::scoped_environment;

// After fetch, exactly one of head and error is set.
struct fetched {
    std::optional<http_response_head> head;
    std::string body;
    std::optional<std::string> error;
    bool body_before_head = false;
};

// By default no headers are sent and the body is read, so most calls pass only the options and the
// URL.
fetched fetch(http_client_options options, std::string const& url,
              std::vector<http_header> headers = {}, body_choice choice = body_choice::read) {
    fetched result;
    auto client = http_client::create(std::move(options));
    // A failing create returns before any request is made, so the error is the builder's text
    // without a URL, as the proxy checks below expect.
    if (client.is_error()) {
        result.error = client.get_error().text();
        return result;
    }
    bool head_seen = false;
    auto response = client->get(
        url, headers,
        [&](http_response_head const&) {
            head_seen = true;
            // The head handler's answer holds for the whole response; skip means the body handler
            // is never called.
            return choice;
        },
        [&](std::span<std::uint8_t const> piece) {
            // Once set, this stays true, so a single early piece is enough to fail the order
            // check.
            result.body_before_head = result.body_before_head || !head_seen;
            result.body.append(reinterpret_cast<char const*>(piece.data()), piece.size());
            // Returning ok lets the transfer go on; an error here ends it, as
            // a_body_handler_error_ends_the_transfer_with_that_error shows.
            return shell::ok();
        });
    if (response.is_error())
        result.error = response.get_error().text();
    else
        result.head = response.release_value();
    return result;
}

http_client_options trusting_test_authority() {
    http_client_options options;
    // Only the test authority is trusted, so a server whose certificate it did not sign is
    // refused.
    options.ca_file = update_test::certificates().authority();
    return options;
}

// The answer's bytes exactly as given, then the connection closes.
route raw_answer(std::string const& bytes) {
    return route(200, {}, {}, "garbage",
                 {{"body_base64", update_test_tools::encode_base64(bytes)}});
}

route coded_answer(std::string const& codings, std::string const& body) {
    // The answer has no Content-Length, so its body ends by chunked framing or by the connection
    // closing.
    return raw_answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: " + codings +
                      "\r\nConnection: close\r\n\r\n" + body);
}

std::vector<std::pair<std::string, route>> common_routes() {
    std::vector<std::pair<std::string, route>> routes{
        {"/latest.json", {200, R"({"version":"1.0.1"})", {{"Content-Type", "application/json"}}}},
        {"/missing", {404, "no such thing"}},
        {"/empty", {204, ""}},
        {"/moved", {302, "", {{"Location", "/latest.json"}}}},
        {"/loop", {302, "", {{"Location", "/loop"}}}},
        {"/garbage", {200, "", {}, "garbage"}},
        {"/cut", {200, "the first part", {}, "cut"}},
        {"/huge-header", {200, "x", {}, "huge_header", {{"size", 200 * 1024}}}},
        {"/many-headers", {200, "x", {}, "many_headers", {{"count", 20000}}}},
        {"/cut-head", {200, "HTTP/1.1 200 OK\r\nContent-Len", {}, "garbage"}},
        {"/status/x-204", {200, "HTTP/x 204\r\n\r\n", {}, "garbage"}},
        {"/status/22-200", {200, "HTTP/22.0 200 OK\r\nContent-Length: 0\r\n\r\n", {}, "garbage"}},
        {"/status/plain-204", {200, "HTTP/1.1 204 No Content\r\n\r\n", {}, "garbage"}},
        {"/status/http10-404",
         {200, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", {}, "garbage"}},
    };
    using compressed_bodies::chunked;
    auto const gzip_body = compressed_bodies::gzip_of("gz");
    // chunked() frames a body in chunks. The gzip and zlib data wrapped in transfer codings show
    // that the client undoes only chunked.
    routes.push_back({"/coded/chunked", coded_answer("chunked", chunked("plain"))});
    routes.push_back({"/coded/gzip-chunked", coded_answer("gzip, chunked", chunked(gzip_body))});
    routes.push_back({"/coded/deflate-chunked",
                      coded_answer("deflate, chunked", chunked(compressed_bodies::zlib_of("zl")))});
    routes.push_back({"/coded/gzip", coded_answer("gzip", gzip_body)});
    routes.push_back({"/coded/unknown", coded_answer("x-unknown, chunked", chunked("plain"))});
    // Here gzip is a content coding with an exact Content-Length, so framing is fine and the
    // compressed bytes pass through.
    routes.push_back({"/content-coded",
                      raw_answer("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                 std::to_string(gzip_body.size()) + "\r\n\r\n" + gzip_body)});
    routes.push_back(
        {"/localhost", {302, "", {{"Location", "http://localhost:{port}/latest.json"}}}});
    routes.push_back({"/hop/0", {200, "arrived"}});
    // A redirect's head cut off before its end, then the connection closes.
    routes.push_back(
        {"/cut-redirect",
         {200, "HTTP/1.1 302 Found\r\nLocation: /redirect-target\r\n", {}, "garbage"}});
    // A host that no host may hold: the target must not be looked up.
    routes.push_back({"/bad-host", {302, "", {{"Location", "https://exa%7cmple/"}}}});
    // 99999 is above 65535, the largest TCP port.
    routes.push_back({"/bad-port", {302, "", {{"Location", "http://127.0.0.1:99999/"}}}});
    routes.push_back({"/to-file", {302, "", {{"Location", "file:///etc/hosts"}}}});
    // Resolved against /dir/relative, ../ climbs from /dir/ to the root, giving
    // /redirect-target?q=1.
    routes.push_back({"/dir/relative", {302, "", {{"Location", "../redirect-target?q=1"}}}});
    routes.push_back({"/redirect-target", {200, "target"}});
    // Builds a chain in which /hop/n redirects to /hop/n-1 down to /hop/0, so /hop/n needs n
    // redirects; /hop/11 is one past the limit.
    for (int hop = 1; hop <= 11; ++hop)
        routes.push_back({"/hop/" + std::to_string(hop),
                          {301, "", {{"Location", "/hop/" + std::to_string(hop - 1)}}}});
    return routes;
}

class http_client_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Each server gets its own copy of common_routes. plain must exist first, because the
        // trusted server's extra /to-http route points at it.
        plain = std::make_unique<http_test_server>(common_routes());
        auto routes = common_routes();
        routes.push_back({"/to-http", {302, "", {{"Location", plain->url("/latest.json")}}}});
        secure = std::make_unique<http_test_server>(routes, "trusted");
        untrusted = std::make_unique<http_test_server>(common_routes(), "untrusted");
        wrong_name = std::make_unique<http_test_server>(common_routes(), "wrong-name");
    }
    static void TearDownTestSuite() {
        plain.reset();
        secure.reset();
        untrusted.reset();
        wrong_name.reset();
    }
    // Proxy variables left in the environment would otherwise send these direct requests through a
    // proxy.
    void SetUp() override { update_test::clear_proxy_environment(); }

    static inline std::unique_ptr<http_test_server> plain;
    static inline std::unique_ptr<http_test_server> secure;
    static inline std::unique_ptr<http_test_server> untrusted;
    static inline std::unique_ptr<http_test_server> wrong_name;
};

TEST(http_client_user_agent, is_a_fixed_name_and_version_of_27_characters) {
    EXPECT_EQ(updater_user_agent.size(), 27u);
    EXPECT_EQ(updater_user_agent, "solvane-update-client/1.0.0");
}

TEST_F(http_client_test, fetches_over_tls_from_a_trusted_server) {
    auto result = fetch(trusting_test_authority(), secure->url("/latest.json"),
                        {{"Accept", "application/json"}});
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.head->status, 200);
    EXPECT_EQ(result.head->url, secure->url("/latest.json"));
    // Header lookup ignores case: content-length finds Content-Length, and 19 is the length of the
    // JSON body.
    EXPECT_EQ(find_header(result.head->headers, "content-length"), "19");
    EXPECT_EQ(find_header(result.head->headers, "Content-Type"), "application/json");
    EXPECT_EQ(result.body, R"({"version":"1.0.1"})");
    EXPECT_FALSE(result.body_before_head);

    // The last request the server saw is this test's own.
    auto request = secure->requests().back();
    EXPECT_EQ(request.header("User-Agent"), std::string(updater_user_agent));
    // The request's own Accept replaces the client's default one.
    EXPECT_EQ(request.header("Accept"), "application/json");
}

TEST_F(http_client_test, refuses_a_certificate_nobody_trusts_unless_told_to_accept_it) {
    auto url = untrusted->url("/latest.json");
    // Every TLS failure shows as the same generic sending error, without the cause.
    EXPECT_EQ(fetch(trusting_test_authority(), url).error,
              "error sending request for url (" + url + ")");
    // The test authority is not in the system's store either.
    EXPECT_EQ(fetch({}, secure->url("/latest.json")).error,
              "error sending request for url (" + secure->url("/latest.json") + ")");
    auto accepting = trusting_test_authority();
    accepting.accept_invalid_certs = true;
    auto result = fetch(accepting, url);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.head->status, 200);
}

TEST_F(http_client_test, refuses_a_certificate_for_another_host_unless_told_to_accept_it) {
    auto url = wrong_name->url("/latest.json");
    EXPECT_EQ(fetch(trusting_test_authority(), url).error,
              "error sending request for url (" + url + ")");
    auto accepting = trusting_test_authority();
    // Only the name check is relaxed; the chain is still signed by the trusted test authority, so
    // the fetch succeeds.
    accepting.accept_invalid_hostnames = true;
    auto result = fetch(accepting, url);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.body, R"({"version":"1.0.1"})");
}

TEST_F(http_client_test, follows_up_to_ten_redirects) {
    auto moved = fetch({}, plain->url("/moved"));
    ASSERT_FALSE(moved.error) << *moved.error;
    EXPECT_EQ(moved.head->status, 200);
    EXPECT_EQ(moved.head->url, plain->url("/latest.json"));
    EXPECT_EQ(moved.body, R"({"version":"1.0.1"})");

    // /hop/10 takes exactly ten redirects and succeeds.
    auto ten = fetch({}, plain->url("/hop/10"));
    ASSERT_FALSE(ten.error) << *ten.error;
    EXPECT_EQ(ten.body, "arrived");
    // /hop/11 goes through ten redirects down to /hop/1; its redirect would be the eleventh, so
    // the error names /hop/1.
    EXPECT_EQ(fetch({}, plain->url("/hop/11")).error,
              "error following redirect for url (" + plain->url("/hop/1") + ")");
    // A redirect to itself fails at the same limit and names its own URL.
    EXPECT_EQ(fetch({}, plain->url("/loop")).error,
              "error following redirect for url (" + plain->url("/loop") + ")");
}

TEST_F(http_client_test, a_redirect_target_gets_the_checks_of_a_request) {
    struct row {
        char const* path;
        std::optional<std::string> error;
        bool target_asked;
    };
    // target_asked says whether the server must see a second request; a refused redirect must not
    // reach the network for its target. /cut-redirect fails as a sending error, because its head
    // never ends.
    row const rows[] = {
        {"/cut-redirect", "error sending request", false},
        {"/bad-host", "error following redirect", false},
        {"/bad-port", "error following redirect", false},
        {"/to-file", "error following redirect", false},
        {"/dir/relative", std::nullopt, true},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.path);
        auto url = plain->url(row.path);
        // The request count is taken before the fetch, so only this row's requests are compared.
        auto asked_before = plain->requests().size();
        auto result = fetch({}, url);
        auto requests = plain->requests();
        std::vector<std::string> asked;
        for (auto index = asked_before; index < requests.size(); ++index)
            asked.push_back(requests[index].path);
        if (row.error) {
            EXPECT_EQ(result.error, *row.error + " for url (" + url + ")");
        } else {
            ASSERT_FALSE(result.error) << *result.error;
            EXPECT_EQ(result.body, "target");
            EXPECT_EQ(result.head->url, plain->url("/redirect-target?q=1"));
        }
        // A followed redirect shows both paths; a refused one shows only the first.
        auto expected = row.target_asked
                            ? std::vector<std::string>{row.path, "/redirect-target?q=1"}
                            : std::vector<std::string>{row.path};
        EXPECT_EQ(asked, expected);
    }
}

TEST_F(http_client_test, credentials_go_only_to_the_origin_asked) {
    http_test_server other_port(
        {{"/to-plain", {302, "", {{"Location", plain->url("/latest.json")}}}}});
    struct row {
        char const* name;
        std::string url;
        bool kept;
    };
    row const rows[] = {
        {"the same origin", plain->url("/moved"), true},
        {"another port", other_port.url("/to-plain"), false},
        {"another host", plain->url("/localhost"), false},
        {"an http URL after an https one", secure->url("/to-http"), false},
    };
    // These three must be dropped on any change of scheme, host or port, while X-Channel goes on
    // in every case.
    std::vector<std::pair<std::string, std::string>> const credentials{
        {"Authorization", "Bearer secret"},
        {"Cookie", "session=1"},
        {"Proxy-Authorization", "Basic cHJveHk6c2VjcmV0"}};
    std::vector<http_header> headers{{"X-Channel", "beta"}};
    for (auto const& [name, value] : credentials)
        headers.push_back({name, value});
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // The test authority is trusted so that the https row can start at the secure server.
        auto result = fetch(trusting_test_authority(), row.url, headers);
        ASSERT_FALSE(result.error) << *result.error;
        // Every row ends at plain's /latest.json, so the last request there is the redirected one.
        auto arrived = plain->requests().back();
        EXPECT_EQ(arrived.path, "/latest.json");
        EXPECT_EQ(arrived.header("X-Channel"), "beta");
        for (auto const& [name, value] : credentials) {
            SCOPED_TRACE(name);
            // On the same origin each credential arrives with its own value; otherwise it is
            // absent.
            EXPECT_EQ(arrived.header(name), row.kept ? std::optional(value) : std::nullopt);
        }
    }
}

TEST_F(http_client_test, only_the_redirect_statuses_of_the_fetch_standard_are_followed) {
    struct row {
        int status;
        bool followed;
    };
    // 301, 302, 303, 307 and 308 are followed. 300, 304, 305, 306 and 399 are returned as they
    // are, even with a Location header.
    row const rows[] = {{300, false}, {301, true},  {302, true}, {303, true}, {304, false},
                        {305, false}, {306, false}, {307, true}, {308, true}, {399, false}};
    http_test_server target({{"/arrived", {200, "arrived"}}});
    std::vector<std::pair<std::string, route>> routes;
    for (auto const& row : rows)
        routes.push_back(
            {"/" + std::to_string(row.status),
             {row.status, "the answer itself", {{"Location", target.url("/arrived")}}}});
    http_test_server redirecting(routes);
    for (auto const& row : rows) {
        SCOPED_TRACE(row.status);
        auto url = redirecting.url("/" + std::to_string(row.status));
        auto asked_before = target.requests().size();
        auto result = fetch({}, url);
        ASSERT_FALSE(result.error) << *result.error;
        // The target's request count shows whether the Location was followed.
        EXPECT_EQ(target.requests().size() - asked_before, row.followed ? 1u : 0u);
        if (row.followed) {
            EXPECT_EQ(result.head->status, 200);
            EXPECT_EQ(result.head->url, target.url("/arrived"));
            EXPECT_EQ(result.body, "arrived");
            continue;
        }
        // An answer that is not followed keeps its own status and the URL asked.
        EXPECT_EQ(result.head->status, row.status);
        EXPECT_EQ(result.head->url, url);
        // A 304 never has a body.
        EXPECT_EQ(result.body, row.status == 304 ? "" : "the answer itself");
    }
}

TEST_F(http_client_test, an_https_only_client_refuses_a_redirect_to_http) {
    auto options = trusting_test_authority();
    options.https_only = true;
    auto plain_requests = plain->requests().size();
    EXPECT_EQ(fetch(options, secure->url("/to-http")).error,
              "error following redirect for url (" + secure->url("/to-http") + ")");
    // The refused redirect never reached plain, since its request count did not change.
    EXPECT_EQ(plain->requests().size(), plain_requests);
    options.https_only = false;
    auto allowed = fetch(options, secure->url("/to-http"));
    ASSERT_FALSE(allowed.error) << *allowed.error;
    EXPECT_EQ(allowed.head->url, plain->url("/latest.json"));
    options.https_only = true;
    // An http URL given at the start is refused earlier, while the request is built, so this is a
    // builder error.
    EXPECT_EQ(fetch(options, plain->url("/latest.json")).error,
              "builder error for url (" + plain->url("/latest.json") + ")");
}

TEST_F(http_client_test, a_broken_or_hostile_server_gives_an_error) {
    struct row {
        char const* path;
        char const* error;
        // What reached the body handler before the error.
        char const* body;
    };
    row const rows[] = {
        {"/garbage", "error sending request", ""},
        {"/huge-header", "error sending request", ""},
        {"/many-headers", "error sending request", ""},
        {"/cut", "request or response body error", "the first part"},
        // The connection closed inside the head: libcurl calls that a success, but no response
        // came.
        {"/cut-head", "error sending request", ""},
        // Only chunked is read of the transfer codings; not one byte of another is undone.
        {"/coded/gzip-chunked", "request or response body error", ""},
        {"/coded/deflate-chunked", "request or response body error", ""},
        {"/coded/gzip", "request or response body error", ""},
        {"/coded/unknown", "request or response body error", ""},
    };
    for (auto const& [path, error, body] : rows) {
        SCOPED_TRACE(path);
        auto url = plain->url(path);
        auto result = fetch({}, url);
        // The error is the category text followed by the URL asked.
        EXPECT_EQ(result.error, std::string(error) + " for url (" + url + ")");
        EXPECT_EQ(result.body, body);
    }
    // closed_port gives a port with nothing listening, so the connection is refused.
    auto refused =
        "http://127.0.0.1:" + std::to_string(update_test::closed_port()) + "/latest.json";
    EXPECT_EQ(fetch({}, refused).error, "error sending request for url (" + refused + ")");
}

TEST_F(http_client_test, reports_statuses_and_can_leave_a_body_unread) {
    // skip leaves the body unread, so the 404's text never reaches the handler.
    auto missing = fetch({}, plain->url("/missing"), {}, body_choice::skip);
    ASSERT_FALSE(missing.error) << *missing.error;
    EXPECT_EQ(missing.head->status, 404);
    EXPECT_EQ(missing.body, "");
    auto read = fetch({}, plain->url("/missing"));
    EXPECT_EQ(read.body, "no such thing");
    auto empty = fetch({}, plain->url("/empty"));
    ASSERT_FALSE(empty.error) << *empty.error;
    EXPECT_EQ(empty.head->status, 204);
    // A body that breaks off after the caller chose not to read it is no failure.
    auto cut = fetch({}, plain->url("/cut"), {}, body_choice::skip);
    EXPECT_FALSE(cut.error);
    // So is a body in a transfer coding the client does not read.
    auto coded = fetch({}, plain->url("/coded/gzip-chunked"), {}, body_choice::skip);
    ASSERT_FALSE(coded.error) << *coded.error;
    EXPECT_EQ(coded.head->status, 200);
    // The Transfer-Encoding header is still reported to the caller, even though its coding is not
    // undone.
    EXPECT_EQ(find_header(coded.head->headers, "Transfer-Encoding"), "gzip, chunked");
    auto chunked = fetch({}, plain->url("/coded/chunked"));
    ASSERT_FALSE(chunked.error) << *chunked.error;
    EXPECT_EQ(chunked.body, "plain");
    // A content coding is the caller's to undo, and none of its callers does.
    auto content_coded = fetch({}, plain->url("/content-coded"));
    ASSERT_FALSE(content_coded.error) << *content_coded.error;
    // The body arrives byte for byte in its compressed form.
    EXPECT_EQ(content_coded.body, compressed_bodies::gzip_of("gz"));
}

TEST_F(http_client_test, the_status_is_the_one_libcurl_read) {
    struct row {
        char const* path;
        long status;
    };
    // Odd status lines are read as libcurl reads them, since libcurl follows redirects and frames
    // the body by its own reading.
    row const rows[] = {
        {"/status/plain-204", 204},
        {"/status/http10-404", 404},
        {"/status/x-204", 200},
        {"/status/22-200", 2},
    };
    for (auto const& [path, status] : rows) {
        SCOPED_TRACE(path);
        auto result = fetch({}, plain->url(path));
        ASSERT_FALSE(result.error) << *result.error;
        EXPECT_EQ(result.head->status, status);
    }
}

TEST_F(http_client_test, a_body_handler_error_ends_the_transfer_with_that_error) {
    auto client = http_client::create({});
    ASSERT_FALSE(client.is_error());
    // The handler's own error text comes back unchanged, with no URL added.
    auto response = client->get(
        plain->url("/latest.json"), {}, [](http_response_head const&) { return body_choice::read; },
        [](std::span<std::uint8_t const>) -> shell::result<void> {
            return shell::error("disk full");
        });
    ASSERT_TRUE(response.is_error());
    EXPECT_EQ(response.get_error().text(), "disk full");
}

TEST_F(http_client_test, an_exception_in_a_handler_never_crosses_libcurl) {
    struct row {
        char const* name;
        bool in_head_handler;
        bool out_of_memory;
    };
    row const rows[] = {
        {"the head handler runs out of memory", true, true},
        {"the body handler runs out of memory", false, true},
        {"the head handler meets a broken invariant", true, false},
        {"the body handler meets a broken invariant", false, false},
    };
    auto url = plain->url("/latest.json");
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Throws one of the two kinds, as the row chooses; the row also chooses which handler
        // calls it.
        auto fail = [&row] {
            if (row.out_of_memory)
                throw std::bad_alloc();
            throw shell::invariant_failure("thread 'update-check' failed");
        };
        auto client = http_client::create({});
        ASSERT_FALSE(client.is_error());
        auto on_head = [&](http_response_head const&) {
            if (row.in_head_handler)
                fail();
            return body_choice::read;
        };
        // Called only when the head handler returned, so in head rows it never runs.
        auto on_body = [&](std::span<std::uint8_t const>) -> shell::result<void> {
            fail();
            return shell::ok();
        };
        if (!row.out_of_memory) {
            // Carried past libcurl to the task's boundary, as a broken invariant must be.
            EXPECT_THROW((void)client->get(url, {}, on_head, on_body), shell::invariant_failure);
            continue;
        }
        auto response = client->get(url, {}, on_head, on_body);
        ASSERT_TRUE(response.is_error());
        // bad_alloc in either handler, head-handler rows included, becomes this generic body error
        // for the URL asked.
        EXPECT_EQ(response.get_error().text(),
                  "request or response body error for url (" + url + ")");
    }
}

TEST_F(http_client_test, cannot_be_built_with_what_it_must_not_send) {
    http_client_options ftp_proxy;
    ftp_proxy.proxy = "ftp://127.0.0.1:21";
    // An ftp proxy fails while the client is created, so no URL appears in the text.
    EXPECT_EQ(fetch(ftp_proxy, plain->url("/latest.json")).error, "builder error");
    {
        // scoped_environment restores the variable when the block ends, keeping the gopher proxy
        // out of the later checks.
        scoped_environment proxy("HTTPS_PROXY", "gopher://127.0.0.1:70");
        EXPECT_EQ(fetch({}, plain->url("/latest.json")).error, "builder error");
    }
    auto url = plain->url("/latest.json");
    // A CR LF in a header value, a space in a header name, a file URL and a relative URL are all
    // refused while the request is built.
    EXPECT_EQ(fetch({}, url, {{"X-Test", "a\r\nInjected: yes"}}).error,
              "builder error for url (" + url + ")");
    EXPECT_EQ(fetch({}, url, {{"Bad Name", "x"}}).error, "builder error for url (" + url + ")");
    EXPECT_EQ(fetch({}, "file:///etc/hosts").error, "builder error for url (file:///etc/hosts)");
    EXPECT_EQ(fetch({}, "latest.json").error, "builder error for url (latest.json)");
}

// Each proxy variable, in both cases, sends the request through the proxy; NO_PROXY and the
// no-proxy switch keep it away.
class http_client_proxy_test : public http_client_test {
  protected:
    static void SetUpTestSuite() {
        http_client_test::SetUpTestSuite();
        // The proxy is made after the servers and torn down before them.
        proxy = std::make_unique<update_test::test_proxy>();
    }
    static void TearDownTestSuite() {
        proxy.reset();
        http_client_test::TearDownTestSuite();
    }

    // Searches only the requests after seen, the count taken in SetUp, so traffic from earlier
    // tests cannot match.
    bool went_through_proxy(std::string const& request_line) {
        auto requests = proxy->requests();
        return std::find(requests.begin() + static_cast<long>(seen), requests.end(),
                         request_line) != requests.end();
    }
    void SetUp() override {
        http_client_test::SetUp();
        seen = proxy->requests().size();
    }

    std::size_t seen = 0;
    static inline std::unique_ptr<update_test::test_proxy> proxy;
};

TEST_F(http_client_proxy_test, each_variable_in_either_case_is_honoured) {
    struct row {
        char const* variable;
        bool secure_target;
    };
    row const rows[] = {
        {"HTTP_PROXY", false}, {"http_proxy", false}, {"HTTPS_PROXY", true},
        {"https_proxy", true}, {"ALL_PROXY", false},  {"all_proxy", true},
    };
    for (auto const& [variable, secure_target] : rows) {
        SCOPED_TRACE(variable);
        auto start = proxy->requests().size();
        scoped_environment set(variable, proxy->url());
        // The target is picked by scheme so that it matches the variable under test.
        auto& server = secure_target ? *secure : *plain;
        auto result = fetch(trusting_test_authority(), server.url("/latest.json"));
        ASSERT_FALSE(result.error) << *result.error;
        EXPECT_EQ(result.body, R"({"version":"1.0.1"})");
        auto requests = proxy->requests();
        ASSERT_GT(requests.size(), start);
        // Through a proxy, https shows as a CONNECT tunnel to host:port, and http as a GET
        // carrying the absolute URL.
        auto expected = secure_target
                            ? "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1"
                            : "GET " + server.url("/latest.json") + " HTTP/1.1";
        EXPECT_EQ(requests.back(), expected);
    }
}

TEST_F(http_client_proxy_test, no_proxy_and_the_switch_keep_requests_direct) {
    for (auto const* variable : {"NO_PROXY", "no_proxy"}) {
        SCOPED_TRACE(variable);
        scoped_environment all("ALL_PROXY", proxy->url());
        scoped_environment bypass(variable, "127.0.0.1");
        auto result = fetch({}, plain->url("/latest.json"));
        ASSERT_FALSE(result.error) << *result.error;
        EXPECT_EQ(proxy->requests().size(), seen);
    }
    scoped_environment all("ALL_PROXY", proxy->url());
    http_client_options off;
    // no_proxy wins even over an explicit proxy option and the environment.
    off.no_proxy = true;
    off.proxy = proxy->url();
    ASSERT_FALSE(fetch(off, plain->url("/latest.json")).error);
    EXPECT_EQ(proxy->requests().size(), seen);
}

TEST_F(http_client_proxy_test, a_configured_proxy_serves_every_scheme_and_ignores_the_environment) {
    // NO_PROXY=* would bypass any environment proxy, yet the configured proxy still carries both
    // requests.
    scoped_environment bypass("NO_PROXY", "*");
    http_client_options options = trusting_test_authority();
    options.proxy = proxy->url();
    ASSERT_FALSE(fetch(options, plain->url("/latest.json")).error);
    ASSERT_FALSE(fetch(options, secure->url("/latest.json")).error);
    EXPECT_TRUE(went_through_proxy("GET " + plain->url("/latest.json") + " HTTP/1.1"));
    EXPECT_TRUE(
        went_through_proxy("CONNECT 127.0.0.1:" + std::to_string(secure->port()) + " HTTP/1.1"));
}

TEST_F(http_client_proxy_test, each_redirect_takes_the_proxy_of_its_own_scheme) {
    http_test_server redirecting(
        {{"/to-secure", {302, "", {{"Location", secure->url("/latest.json")}}}}});
    // Only https has a proxy. The first hop, to the plain redirecting server, goes direct; the
    // redirected https hop is tunnelled.
    scoped_environment secure_only("HTTPS_PROXY", proxy->url());
    auto result = fetch(trusting_test_authority(), redirecting.url("/to-secure"));
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.head->url, secure->url("/latest.json"));
    // The first hop went direct, so the proxy saw no GET for it.
    EXPECT_FALSE(went_through_proxy("GET " + redirecting.url("/to-secure") + " HTTP/1.1"));
    EXPECT_TRUE(
        went_through_proxy("CONNECT 127.0.0.1:" + std::to_string(secure->port()) + " HTTP/1.1"));
}

TEST_F(http_client_proxy_test, upper_case_http_proxy_is_not_read_under_cgi) {
    // A set REQUEST_METHOD marks a CGI run, where HTTP_PROXY can come from a request header, so
    // the upper-case form is ignored.
    scoped_environment cgi("REQUEST_METHOD", "GET");
    scoped_environment chosen_by_caller("HTTP_PROXY", proxy->url());
    ASSERT_FALSE(fetch({}, plain->url("/latest.json")).error);
    // The proxy's request count is unchanged since SetUp, so the request went direct.
    EXPECT_EQ(proxy->requests().size(), seen);
}

} // namespace
