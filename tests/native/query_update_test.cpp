/*
 * Runs query_update against local test servers to check what a release check returns, what error
 * it gives, and which paths it asks for. manifest_routes maps paths to answers: good manifests,
 * flawed JSON, and raw bytes for broken or transfer-coded HTTP. The fixture starts a plain server
 * and an https server once for the whole suite. Before each test it clears the proxy variables.
 * client_for builds each client from settings shaped like the shipped ones and points its CA file
 * at the test authority. Tests read the servers' request logs to see which endpoints were reached.
 */
#include <update/query_update.hpp>

#include "compressed_bodies.hpp"
#include "raw_http_server.hpp"
#include "update_test_tools.hpp"

#include <test_servers.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace {

using nlohmann::json;
using namespace solvane::update;
using update_test::http_test_server;
using update_test::route;

// A complete manifest with notes and a date; only the version and the platforms vary.
json manifest_with(json version, json platforms) {
    return json{{"version", std::move(version)},
                {"notes", "Bug fixes"},
                {"pub_date", "2024-05-01T10:00:00Z"},
                {"platforms", std::move(platforms)}};
}

// The one Windows entry. Its host is written in capitals, and the tests expect it lower-cased in
// download_url.
json windows_entry() {
    return json{{"windows-x86_64",
                 {{"url", "https://Downloads.example/Solvane_1.0.1_x64-setup.exe"},
                  {"signature", "c2lnbmF0dXJl"}}}};
}

// A 200 answer with a JSON content type and the serialised manifest as the body.
route answer(json const& manifest) {
    return route{200, manifest.dump(), {{"Content-Type", "application/json"}}};
}

// For what a JSON value cannot hold: a key given twice.
route answer_text(std::string text) {
    return route{200, std::move(text), {{"Content-Type", "application/json"}}};
}

// Like windows_entry, but with any URL text, including text with embedded NUL bytes.
json entry_with_url(std::string url) {
    return json{{"windows-x86_64", {{"url", std::move(url)}, {"signature", "c2lnbmF0dXJl"}}}};
}

// The answer's first bytes exactly as given, then the connection closes.
route raw_answer(std::string const& bytes) {
    // The bytes are passed to the server base64-encoded in the route's options.
    return route{
        200, {}, {}, "garbage", {{"body_base64", update_test_tools::encode_base64(bytes)}}};
}

// Has no Content-Length, so the body's end comes from the chunked coding or from the connection
// closing.
std::string coded_head(std::string const& status_line, std::string const& codings) {
    return "HTTP/1.1 " + status_line + "\r\nTransfer-Encoding: " + codings +
           "\r\nConnection: close\r\n\r\n";
}

// Answers with status 200 unless another status line is given.
route coded_answer(std::string const& codings, std::string const& body,
                   std::string const& status_line = "200 OK") {
    return raw_answer(coded_head(status_line, codings) + body);
}

std::vector<std::pair<std::string, route>> manifest_routes() {
    // The Linux entry lacks a signature, and the /other-broken row expects that error even though
    // the Windows entry is complete.
    auto other_platform_broken = windows_entry();
    other_platform_broken["linux-x86_64"] = {{"url", "https://downloads.example/solvane.AppImage"}};
    using compressed_bodies::chunked;
    using compressed_bodies::gzip_of;
    auto const newer = manifest_with("1.0.1", windows_entry()).dump();
    // Each path below is the name used in the rows of the tests that follow.
    return {
        {"/chunked", coded_answer("chunked", chunked(newer))},
        {"/chunked-in-capitals", coded_answer("CHUNKED", chunked(newer))},
        {"/gzip-chunked", coded_answer("gzip, chunked", chunked(gzip_of(newer)))},
        {"/deflate-chunked",
         coded_answer("deflate, chunked", chunked(compressed_bodies::zlib_of(newer)))},
        {"/gzip", coded_answer("gzip", gzip_of(newer))},
        {"/gzip-then-chunked",
         raw_answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"
                    "Connection: close\r\n\r\n" +
                    chunked(gzip_of(newer)))},
        {"/unknown-coding", coded_answer("x-unknown, chunked", chunked(newer))},
        {"/gzip-missing",
         coded_answer("gzip, chunked", chunked(gzip_of("not here")), "404 Not Found")},
        {"/gzip-none", raw_answer(coded_head("204 No Content", "gzip"))},
        {"/none", {204, ""}},
        {"/not-json", {200, "<html>this is not a manifest</html>"}},
        {"/missing", {404, "not here"}},
        {"/cut", {200, R"({"version":"1.0.1","platforms":)", {}, "cut"}},
        {"/cut-missing", {404, "not", {}, "cut"}},
        {"/same", answer(manifest_with("1.0.0", windows_entry()))},
        {"/newer", answer(manifest_with("1.0.1", windows_entry()))},
        {"/rebuilt", answer(manifest_with("1.0.0+1", windows_entry()))},
        {"/candidate", answer(manifest_with("1.0.0-rc.1", windows_entry()))},
        {"/with-v", answer(manifest_with("v1.0.1", windows_entry()))},
        {"/no-windows",
         answer(manifest_with("1.0.0", {{"linux-x86_64", windows_entry()["windows-x86_64"]}}))},
        {"/both-names",
         answer({{"name", "1.0.1"}, {"version", "1.0.1"}, {"platforms", windows_entry()}})},
        {"/no-signature",
         answer({{"version", "1.0.1"}, {"url", "https://downloads.example/s.exe"}})},
        {"/bad-date",
         answer(
             {{"version", "1.0.1"}, {"pub_date", "01/05/2024"}, {"platforms", windows_entry()}})},
        {"/other-broken", answer(manifest_with("1.0.1", other_platform_broken))},
        {"/templated/windows/x86_64/1.0.0/unknown", {204, ""}},
        {"/repeated-version", answer_text(R"({"version":"1.0.0","version":"9.9.9","platforms":)" +
                                          windows_entry().dump() + "}")},
        {"/repeated-url",
         answer_text(R"({"version":"1.0.1","platforms":{"windows-x86_64":)"
                     R"({"url":"https://downloads.example/a.exe","signature":"c2ln",)"
                     R"("url":"https://elsewhere.example/b.exe"}}})")},
        {"/repeated-ignored",
         answer_text(R"({"version":"1.0.1","channel":"a","channel":"b","platforms":)" +
                     windows_entry().dump() + "}")},
        // A map keeps the last entry of a key given twice, but each entry is read.
        {"/repeated-platform-bad-first",
         answer_text(R"({"version":"1.0.1","platforms":{"windows-x86_64":{"url":"not a url",)"
                     R"("signature":"c2ln"},"windows-x86_64":)" +
                     windows_entry()["windows-x86_64"].dump() + "}}")},
        {"/repeated-platform-bad-elsewhere",
         answer_text(R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"not a url"},)"
                     R"("linux-x86_64":{"url":"https://u.example/a","signature":"c2ln"},)"
                     R"("windows-x86_64":)" +
                     windows_entry()["windows-x86_64"].dump() + "}}")},
        {"/repeated-platform-good-twice",
         answer_text(R"({"version":"1.0.1","platforms":{"windows-x86_64":)"
                     R"({"url":"https://first.example/a.exe","signature":"c2ln"},)"
                     R"("windows-x86_64":)" +
                     windows_entry()["windows-x86_64"].dump() + "}}")},
        {"/nul-host", answer(manifest_with(
                          "1.0.1", entry_with_url(std::string("https://dl.exa\0mple/x.exe", 25))))},
        {"/nul-path", answer(manifest_with("1.0.1", entry_with_url(std::string(
                                                        "https://dl.example/a\0b.exe", 26))))},
        {"/cut-head", raw_answer("HTTP/1.1 200 OK\r\nContent-Len")},
        {"/cut-redirect", raw_answer("HTTP/1.1 302 Found\r\nLocation: /newer\r\n")},
        {"/bad-host-redirect", {302, "", {{"Location", "https://exa%7cmple/"}}}},
        {"/two-lengths", raw_answer("HTTP/1.1 200 OK\r\nContent-Length: 70\r\nContent-Length: 3\r\n"
                                    "\r\n{}}" +
                                    std::string(67, ' '))},
        // The JSON reader took a NUL byte for the end of the text.
        {"/nul-tail", answer_text(manifest_with("1.0.1", windows_entry()).dump() +
                                  std::string("\0this is not JSON {{{", 21))},
        {"/deep-repeats", answer_text(update_test_tools::deeply_repeating_manifest(6000, 6000))},
        {"/deeper-repeats",
         answer_text(update_test_tools::deeply_repeating_manifest(20000, 20000))},
        {"/odd-version-204", raw_answer("HTTP/x 204\r\n\r\n")},
        {"/odd-version-200", raw_answer("HTTP/22.0 200 OK\r\nContent-Length: 0\r\n\r\n")},
    };
}

// Both servers live for the whole suite and are shared by every test; each test uses the request
// count taken before it starts to find its own requests.
class query_update_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The plain server must exist first, because the https server's /to-http route needs its
        // URL.
        server = std::make_unique<http_test_server>(manifest_routes());
        std::vector<std::pair<std::string, route>> secure_routes{
            {"/latest.json", answer(manifest_with("1.0.1", windows_entry()))},
            {"/to-http", {302, "", {{"Location", server->url("/newer")}}}},
        };
        // The https server uses the "trusted" certificate, which the CA file set in client_for
        // verifies.
        secure = std::make_unique<http_test_server>(secure_routes, "trusted");
    }
    static void TearDownTestSuite() {
        server.reset();
        secure.reset();
    }
    // Clears the proxy variables so that no request goes through a proxy taken from the
    // environment.
    void SetUp() override { update_test::clear_proxy_environment(); }

    // The shipped settings, with plain-http endpoints allowed unless the endpoints are https.
    static update_client client_for(std::vector<std::string> const& endpoints) {
        updater_inputs inputs;
        // Plain http is allowed as soon as any endpoint is not https. A list holding the refused
        // http URL therefore turns it on.
        bool secure_only =
            std::all_of(endpoints.begin(), endpoints.end(),
                        [](auto const& endpoint) { return endpoint.starts_with("https:"); });
        inputs.settings = {{"endpoints", endpoints},
                           {"pubkey", "a2V5"},
                           {"dangerousInsecureTransportProtocol", !secure_only}};
        inputs.product_name = "Solvane";
        inputs.current_version_text = "1.0.0";
        inputs.start_arguments = {"/opt/solvane/solvane", "--from-test"};
        inputs.executable_path = "/opt/solvane/solvane";
        // A no-op cleanup; one test replaces it to see it passed through.
        inputs.cleanup_before_exit = [] {};
        auto client = build_update_client(inputs);
        EXPECT_FALSE(client.is_error()) << client.get_error().text();
        auto built = client.release_value();
        // Set after building, so every request trusts the test authority that signed the https
        // server's certificate.
        built.configure_http_client = [](http_client_options& options) {
            options.ca_file = update_test::certificates().authority();
        };
        return built;
    }

    static std::string refused_url() {
        // The port from closed_port, so the connection is refused before any request reaches a
        // server.
        return "http://127.0.0.1:" + std::to_string(update_test::closed_port()) + "/latest.json";
    }

    // Lists the plain server's request paths from index since onward, in the order they arrived.
    static std::vector<std::string> paths_asked(std::size_t since) {
        std::vector<std::string> paths;
        auto requests = server->requests();
        for (auto index = since; index < requests.size(); ++index)
            paths.push_back(requests[index].path);
        return paths;
    }

    static inline std::unique_ptr<http_test_server> server;
    static inline std::unique_ptr<http_test_server> secure;
};

// Each row uses a single endpoint. A row with an error expects that exact text. Otherwise the row
// states whether an update is returned and, if so, its version and download URL. Against current
// version 1.0.0, the manifest's 1.0.0 and 1.0.0-rc.1 are not newer, 1.0.0+1 is, and "v1.0.1" is
// read as 1.0.1.
TEST_F(query_update_test, one_endpoint_gives_none_an_update_or_the_right_error) {
    struct row {
        char const* path;
        std::optional<std::string> release_version;
        std::optional<std::string> error;
        std::optional<std::string> download_url;
    };
    auto const windows_download = "https://downloads.example/Solvane_1.0.1_x64-setup.exe";
    row const rows[] = {
        {"/none", {}, {}, {}},
        {"/same", {}, {}, {}},
        {"/candidate", {}, {}, {}},
        {"/newer", "1.0.1", {}, windows_download},
        {"/rebuilt", "1.0.0+1", {}, windows_download},
        {"/with-v", "1.0.1", {}, windows_download},
        {"/not-json", {}, "error decoding response body", {}},
        {"/cut", {}, "error decoding response body", {}},
        {"/missing", {}, "Could not fetch a valid release JSON from the remote", {}},
        {"/cut-missing", {}, "Could not fetch a valid release JSON from the remote", {}},
        {"/no-windows",
         {},
         "None of the fallback platforms `[\"windows-x86_64\"]` were found in the response "
         "`platforms` object",
         {}},
        {"/both-names", {}, "duplicate field `version`", {}},
        {"/no-signature", {}, "the `signature` field was not set on the updater response", {}},
        {"/bad-date",
         {},
         "invalid value for `pub_date`: the 'year' component could not be parsed",
         {}},
        {"/other-broken", {}, "missing field `signature`", {}},
        {"/repeated-version", {}, "duplicate field `version`", {}},
        {"/repeated-url", {}, "duplicate field `url`", {}},
        {"/repeated-ignored", "1.0.1", {}, windows_download},
        {"/repeated-platform-bad-first",
         {},
         "invalid value for `url`: relative URL without a base",
         {}},
        {"/repeated-platform-bad-elsewhere",
         {},
         "invalid value for `url`: relative URL without a base",
         {}},
        {"/repeated-platform-good-twice", "1.0.1", {}, windows_download},
        {"/nul-host", {}, "invalid value for `url`: invalid domain character", {}},
        {"/nul-path", "1.0.1", {}, "https://dl.example/a%00b.exe"},
        {"/cut-head", {}, "error sending request for url (" + server->url("/cut-head") + ")", {}},
        {"/nul-tail", {}, "error decoding response body", {}},
        {"/two-lengths", {}, "error decoding response body", {}},
        {"/deep-repeats", "1.0.1", {}, windows_download},
        {"/deeper-repeats", "1.0.1", {}, windows_download},
        // libcurl reads these status lines as 200 and 2; the check goes by its reading.
        {"/odd-version-204", {}, "error decoding response body", {}},
        {"/odd-version-200", {}, "Could not fetch a valid release JSON from the remote", {}},
        // Of the transfer codings only chunked is read: libcurl would undo the others however
        // far they inflate.
        {"/chunked", "1.0.1", {}, windows_download},
        {"/chunked-in-capitals", "1.0.1", {}, windows_download},
        {"/gzip-chunked", {}, "error decoding response body", {}},
        {"/deflate-chunked", {}, "error decoding response body", {}},
        {"/gzip", {}, "error decoding response body", {}},
        {"/gzip-then-chunked", {}, "error decoding response body", {}},
        {"/unknown-coding", {}, "error decoding response body", {}},
        {"/gzip-missing", {}, "Could not fetch a valid release JSON from the remote", {}},
        {"/gzip-none", {}, {}, {}},
    };
    // Each row gets a fresh client, so nothing carries over between rows.
    for (auto const& [path, release_version, error, download_url] : rows) {
        SCOPED_TRACE(path);
        auto found = query_update(client_for({server->url(path)}));
        if (error) {
            ASSERT_TRUE(found.is_error());
            EXPECT_EQ(found.get_error().text(), *error);
            continue;
        }
        ASSERT_FALSE(found.is_error()) << found.get_error().text();
        ASSERT_EQ(found.value().has_value(), release_version.has_value());
        if (release_version) {
            EXPECT_EQ(found.value()->release_version_text, *release_version);
            EXPECT_EQ(found.value()->download_url, download_url);
        }
    }
    // A refused connection's error names the URL it tried.
    auto refused = refused_url();
    auto found = query_update(client_for({refused}));
    ASSERT_TRUE(found.is_error());
    EXPECT_EQ(found.get_error().text(), "error sending request for url (" + refused + ")");
}

// Checks that values from the client, such as headers, key, cleanup and start arguments, and
// values from the manifest reach the update the install step receives. The manifest key
// windows-x86_64 yields target "windows". raw_manifest equals the JSON that was sent.
TEST_F(query_update_test, a_newer_release_carries_what_the_install_step_needs) {
    auto client = client_for({secure->url("/latest.json")});
    client.headers = {{"X-Channel", "stable"}};
    bool cleaned = false;
    client.cleanup_before_exit = [&cleaned] { cleaned = true; };
    auto found = query_update(client);
    ASSERT_FALSE(found.is_error()) << found.get_error().text();
    ASSERT_TRUE(found.value());
    auto& update = *found.value();
    EXPECT_EQ(update.current_version_text, "1.0.0");
    EXPECT_EQ(update.release_version_text, "1.0.1");
    EXPECT_EQ(update.release_date, "2024-05-01T10:00:00Z");
    EXPECT_EQ(update.release_notes, "Bug fixes");
    EXPECT_EQ(update.target, "windows");
    EXPECT_EQ(update.download_url, "https://downloads.example/Solvane_1.0.1_x64-setup.exe");
    EXPECT_EQ(update.signature, "c2lnbmF0dXJl");
    EXPECT_EQ(update.raw_manifest, manifest_with("1.0.1", windows_entry()));
    EXPECT_EQ(update.product_name, "Solvane");
    ASSERT_EQ(update.request_headers.size(), 1u);
    EXPECT_EQ(update.request_headers[0].name, "X-Channel");
    EXPECT_EQ(update.public_key, "a2V5");
    EXPECT_FALSE(update.accept_invalid_certs);
    EXPECT_FALSE(update.accept_invalid_hostnames);
    EXPECT_EQ(update.mode, install_mode::passive);
    EXPECT_TRUE(update.installer_arguments.empty());
    EXPECT_EQ(update.start_arguments,
              (std::vector<std::string>{"/opt/solvane/solvane", "--from-test"}));
    ASSERT_TRUE(update.cleanup_before_exit);
    // Calling the copied cleanup proves it is the client's own callback.
    update.cleanup_before_exit();
    EXPECT_TRUE(cleaned);
    EXPECT_TRUE(update.configure_http_client);

    // The last request the https server received is this check's request, which carries the
    // default Accept, the client's header and the updater's User-Agent.
    auto request = secure->requests().back();
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("X-Channel"), "stable");
    EXPECT_EQ(request.header("User-Agent"), std::string(updater_user_agent));
}

TEST_F(query_update_test, the_clients_own_accept_header_is_kept) {
    auto client = client_for({server->url("/none")});
    // A lower-case "accept" from the client takes the default's place. Names are compared
    // case-insensitively, so exactly one Accept header is sent.
    client.headers = {{"accept", "application/vnd.solvane+json"}};
    auto found = query_update(client);
    ASSERT_FALSE(found.is_error()) << found.get_error().text();
    auto request = server->requests().back();
    EXPECT_EQ(request.header("Accept"), "application/vnd.solvane+json");
    EXPECT_EQ(std::count_if(request.headers.begin(), request.headers.end(),
                            [](auto const& header) {
                                return strcasecmp(header.first.c_str(), "accept") == 0;
                            }),
              1);
}

// Endpoints are tried in order. A failed connection, a head cut short or a bad manifest is
// remembered, and the next endpoint is tried. A status outside the counted ones leaves the
// remembered error in place. A body that is not JSON ends the check at once. A 204, or any
// manifest that is read, ends the search even when no update results. After the last endpoint, the
// remembered error is returned.
TEST_F(query_update_test, endpoints_are_tried_in_order_until_one_answers) {
    struct row {
        char const* name;
        std::vector<std::string> endpoints;
        std::vector<std::string> asked;
        std::optional<std::string> release_version;
        std::optional<std::string> error;
    };
    auto refused = refused_url();
    auto refused_again = refused_url();
    row const rows[] = {
        {"a failed connection, then a manifest",
         {refused, server->url("/newer")},
         {"/newer"},
         "1.0.1",
         {}},
        {"a head cut short, then a manifest",
         {server->url("/cut-head"), server->url("/newer")},
         {"/cut-head", "/newer"},
         "1.0.1",
         {}},
        {"a head cut short is remembered like a failed connection",
         {server->url("/both-names"), server->url("/cut-head")},
         {"/both-names", "/cut-head"},
         {},
         "error sending request for url (" + server->url("/cut-head") + ")"},
        {"a redirect whose head is cut off is not followed",
         {server->url("/cut-redirect")},
         {"/cut-redirect"},
         {},
         "error sending request for url (" + server->url("/cut-redirect") + ")"},
        {"a redirect to a host that no host may hold is not followed",
         {server->url("/bad-host-redirect")},
         {"/bad-host-redirect"},
         {},
         "error following redirect for url (" + server->url("/bad-host-redirect") + ")"},
        {"a repeated field, then a manifest",
         {server->url("/repeated-version"), server->url("/newer")},
         {"/repeated-version", "/newer"},
         "1.0.1",
         {}},
        {"a bad manifest, then a manifest",
         {server->url("/both-names"), server->url("/newer")},
         {"/both-names", "/newer"},
         "1.0.1",
         {}},
        {"a status that is not counted keeps the remembered error",
         {server->url("/both-names"), server->url("/missing")},
         {"/both-names", "/missing"},
         {},
         "duplicate field `version`"},
        {"the last remembered error wins",
         {server->url("/both-names"), refused_again},
         {"/both-names"},
         {},
         "error sending request for url (" + refused_again + ")"},
        {"a body that is not JSON ends the check",
         {server->url("/not-json"), server->url("/newer")},
         {"/not-json"},
         {},
         "error decoding response body"},
        {"204 ends the check whatever was remembered",
         {refused, server->url("/none"), server->url("/newer")},
         {"/none"},
         {},
         {}},
        {"a found manifest ends the search",
         {server->url("/same"), server->url("/newer")},
         {"/same"},
         {},
         {}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Taking the count before each row keeps earlier rows' requests out of the comparison.
        auto since = server->requests().size();
        auto found = query_update(client_for(row.endpoints));
        EXPECT_EQ(paths_asked(since), row.asked);
        if (row.error) {
            ASSERT_TRUE(found.is_error());
            EXPECT_EQ(found.get_error().text(), *row.error);
            continue;
        }
        ASSERT_FALSE(found.is_error()) << found.get_error().text();
        ASSERT_EQ(found.value().has_value(), row.release_version.has_value());
        if (row.release_version) {
            EXPECT_EQ(found.value()->release_version_text, *row.release_version);
        }
    }
}

// Redirect statuses 301, 302, 303, 307 and 308 are followed to the target server; 300, 304, 305,
// 306 and 399 are not. The target's request count shows whether a redirect was followed.
TEST_F(query_update_test, only_the_redirect_statuses_of_the_fetch_standard_are_followed) {
    struct row {
        int status;
        bool followed;
    };
    row const rows[] = {{300, false}, {301, true},  {302, true}, {303, true}, {304, false},
                        {305, false}, {306, false}, {307, true}, {308, true}, {399, false}};
    http_test_server target({{"/newer", answer(manifest_with("1.0.1", windows_entry()))}});
    std::vector<std::pair<std::string, route>> routes;
    for (auto const& row : rows)
        routes.push_back({"/" + std::to_string(row.status),
                          {row.status, "", {{"Location", target.url("/newer")}}}});
    http_test_server redirecting(routes);
    for (auto const& row : rows) {
        SCOPED_TRACE(row.status);
        auto asked_before = target.requests().size();
        auto found = query_update(client_for({redirecting.url("/" + std::to_string(row.status))}));
        // Each followed redirect adds exactly one request to the target.
        EXPECT_EQ(target.requests().size() - asked_before, row.followed ? 1u : 0u);
        if (!row.followed) {
            // A status outside 2xx: the one endpoint gave nothing.
            ASSERT_TRUE(found.is_error());
            EXPECT_EQ(found.get_error().text(),
                      "Could not fetch a valid release JSON from the remote");
            continue;
        }
        ASSERT_FALSE(found.is_error()) << found.get_error().text();
        ASSERT_TRUE(found.value());
        EXPECT_EQ(found.value()->release_version_text, "1.0.1");
    }
}

// The manifest is read as the server sends it: a megabyte on the wire that would inflate to a
// gibibyte is refused before a byte of it is inflated.
TEST_F(query_update_test, a_manifest_that_would_inflate_to_a_gibibyte_is_refused_as_sent) {
    auto const manifest = manifest_with("1.0.1", windows_entry()).dump();
    // The large body would inflate to 2^30 bytes, padded with spaces. The small one pads to 1024
    // bytes and gives the baseline for the memory measurement.
    auto const large = compressed_bodies::chunked(
        compressed_bodies::gzip_of(manifest, ' ', std::uint64_t(1) << 30));
    auto const small = compressed_bodies::chunked(compressed_bodies::gzip_of(manifest, ' ', 1024));
    // Every request gets a head for gzip and chunked codings, then the large body for /large and
    // the small one for any other path.
    raw_http_server server([&](int socket, std::string const& path) {
        raw_http_server::send_all(socket, coded_head("200 OK", "gzip, chunked"));
        raw_http_server::send_all(socket, path == "/large" ? large : small);
    });
    // Only memory is measured here, so the result is dropped.
    auto check = [&](char const* path) { (void)query_update(client_for({server.url(path)})); };
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed memory, so peaks say nothing under it.
    auto growth =
        update_test_tools::peak_memory_growth([&] { check("/small"); }, [&] { check("/large"); });
    // The growth may be absent, in which case the limit is not checked. The limit is 64 MiB, far
    // below the gibibyte the body would inflate to.
    if (growth) {
        RecordProperty("peak_growth_kilobytes", static_cast<int>(*growth));
        EXPECT_LT(*growth, 64 * 1024) << "kilobytes";
    }
#endif
    // The large body is refused with the same error as any gzip answer.
    auto found = query_update(client_for({server.url("/large")}));
    ASSERT_TRUE(found.is_error());
    EXPECT_EQ(found.get_error().text(), "error decoding response body");
}

// Both the braced and the percent-encoded forms of a placeholder are filled: target, arch,
// current_version and bundle_type become windows, x86_64, 1.0.0 and unknown.
TEST_F(query_update_test, placeholders_are_filled_before_the_request) {
    auto since = server->requests().size();
    auto found = query_update(client_for({server->url(
        "/templated/{{target}}/%7B%7Barch%7D%7D/{{current_version}}/{{bundle_type}}")}));
    ASSERT_FALSE(found.is_error()) << found.get_error().text();
    EXPECT_EQ(paths_asked(since),
              (std::vector<std::string>{"/templated/windows/x86_64/1.0.0/unknown"}));
}

TEST_F(query_update_test, a_url_or_client_that_cannot_be_made_ends_the_check_at_once) {
    auto client = client_for({server->url("/newer")});
    // The inserted first endpoint puts {{target}} in the host. With a target containing a space,
    // the filled URL cannot be made, and the check stops before the second endpoint, which would
    // have answered.
    client.endpoints.insert(client.endpoints.begin(),
                            absolute_url{"http://{{target}}/latest.json", "http"});
    client.target = "bad host";
    auto since = server->requests().size();
    auto found = query_update(client);
    ASSERT_TRUE(found.is_error());
    EXPECT_EQ(found.get_error().text(), "invalid domain character");
    EXPECT_TRUE(paths_asked(since).empty());

    auto proxied = client_for({server->url("/newer")});
    // An ftp proxy cannot be used to build the HTTP client, so the check fails with the client
    // builder's error.
    proxied.proxy = "ftp://127.0.0.1:21";
    found = query_update(proxied);
    ASSERT_TRUE(found.is_error());
    EXPECT_EQ(found.get_error().text(), "builder error");
}

// The https server redirects to the plain server. Following it would leave https, so the redirect
// is refused and its error names the first URL.
TEST_F(query_update_test, an_https_endpoint_may_not_be_redirected_to_http) {
    auto url = secure->url("/to-http");
    auto found = query_update(client_for({url}));
    ASSERT_TRUE(found.is_error());
    EXPECT_EQ(found.get_error().text(), "error following redirect for url (" + url + ")");
}

} // namespace
