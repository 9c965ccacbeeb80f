/*
 * Exercises download_installer, install_update and parse_content_length against local servers. A
 * shared route-based test server gives fixed answers: a file, redirects, error statuses and a cut
 * body. raw_http_server instances write hand-made HTTP responses byte for byte, to test framing,
 * transfer codings and broken heads. download_log records each chunk and finish callback in order,
 * and recording_launcher records the install steps instead of running them. The suite signs the
 * installer text once with a fresh minisign key pair, and update_for builds an update that points
 * at a URL with that key and signature.
 */
#include <update/http/content_length.hpp>
#include <update/install/download_installer.hpp>
#include <update/install/install_update.hpp>

#include "compressed_bodies.hpp"
#include "raw_http_server.hpp"
#include "update_test_tools.hpp"

#include <test_servers.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace solvane::update;
using update_test::http_test_server;
using update_test::route;
using update_test_tools::minisign_key_pair;
using update_test_tools::to_bytes;
using update_test_tools::update_folders;

// The expected installer body: "MZ", 70000 filler bytes and " end", 70006 bytes in all.
std::string const installer_text = "MZ" + std::string(70000, 'i') + " end";

// One chunk callback: how many bytes arrived and the total length announced for the body, if any.
struct received_piece {
    std::size_t length;
    std::optional<std::uint64_t> total;
};

// What the callbacks saw, in order.
struct download_log {
    std::vector<received_piece> pieces;
    int finishes = 0;
    bool piece_after_finish = false;

    download_chunk_callback chunk() {
        return [this](std::size_t length, std::optional<std::uint64_t> total) {
            // Latches true if any chunk arrives after finish has been called, even once.
            piece_after_finish = piece_after_finish || finishes > 0;
            pieces.push_back({length, total});
        };
    }
    download_finish_callback finish() {
        return [this] { ++finishes; };
    }
    // Sums every chunk length, to compare with the body size or with the bytes handed on before an
    // error.
    std::size_t received() const {
        std::size_t sum = 0;
        for (auto const& piece : pieces)
            sum += piece.length;
        return sum;
    }
};

// Stands in for starting the installer: open records the file and always succeeds, and exit
// records the status instead of ending the process.
class recording_launcher final : public installer_launcher {
  public:
    shell::result<void> open(solvane::update::installer_command const& command) override {
        events.push_back("open " + command.file);
        return shell::ok();
    }
    void exit(int status) override { events.push_back("exit " + std::to_string(status)); }
    std::vector<std::string> events;
};

std::string base64_of(std::string const& text) {
    return update_test_tools::encode_base64(text);
}

class download_installer_test : public testing::Test {
  protected:
    // Proxy variables are cleared so requests go straight to the local servers. /twice takes two
    // hops (301 to /moved, then 302 to /installer.exe). /cut sends only the first 1000 bytes of
    // the installer, with the route option the body-error test relies on.
    static void SetUpTestSuite() {
        update_test::clear_proxy_environment();
        s_keys = std::make_unique<minisign_key_pair>();
        s_signature = s_keys->sign(to_bytes(installer_text));
        s_server = std::make_unique<http_test_server>(
            std::vector<std::pair<std::string, route>>{
                {"/installer.exe",
                 route(200, {}, {}, {}, {{"body_base64", base64_of(installer_text)}})},
                {"/moved", route(302, {}, {{"Location", "/installer.exe"}})},
                {"/twice", route(301, {}, {{"Location", "/moved"}})},
                {"/missing", route(404, "no such thing")},
                {"/odd", route(599, "odd status")},
                {"/cut",
                 route(200, installer_text.substr(0, 1000), {}, "cut", {{"missing", 5000}})},
            },
            "trusted");
    }
    // Frees the shared server and keys once the suite's tests have run.
    static void TearDownTestSuite() {
        s_server.reset();
        s_keys.reset();
    }

    // Points an update at the URL, signed with the suite key. Its cleanup hook writes "cleanup"
    // into the launcher's log, which is how install_update's order of steps is checked. The client
    // trusts the test certificate authority so it can reach the test server.
    available_update update_for(std::string const& url) {
        available_update update;
        update.download_url = url;
        update.release_version_text = "1.2.0";
        update.product_name = "Solvane";
        update.public_key = s_keys->public_key_setting();
        update.signature = s_signature;
        update.start_arguments = {"/opt/solvane/solvane"};
        update.cleanup_before_exit = [this] { m_launcher.events.push_back("cleanup"); };
        update.configure_http_client = [](http_client_options& options) {
            options.ca_file = update_test::certificates().authority();
        };
        return update;
    }

    static inline std::unique_ptr<minisign_key_pair> s_keys;
    static inline std::string s_signature;
    static inline std::unique_ptr<http_test_server> s_server;
    download_log m_log;
    recording_launcher m_launcher;
};

// With a Content-Length, every chunk carries the same total of 70006 and the chunks add up to it.
// finish is called exactly once and after the last chunk. The server's last request shows the
// default Accept and the updater's User-Agent.
TEST_F(download_installer_test, fetches_the_installer_with_its_length_announced) {
    auto bytes = download_installer(update_for(s_server->url("/installer.exe")), m_log.chunk(),
                                    m_log.finish());
    ASSERT_FALSE(bytes.is_error()) << bytes.get_error().text();
    EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()), installer_text);
    ASSERT_FALSE(m_log.pieces.empty());
    for (auto const& piece : m_log.pieces)
        EXPECT_EQ(piece.total, installer_text.size());
    EXPECT_EQ(m_log.received(), installer_text.size());
    EXPECT_EQ(m_log.finishes, 1);
    EXPECT_FALSE(m_log.piece_after_finish);

    auto request = s_server->requests().back();
    EXPECT_EQ(request.path, "/installer.exe");
    EXPECT_EQ(request.header("Accept"), "application/octet-stream");
    EXPECT_EQ(request.header("User-Agent"), std::string(updater_user_agent));
}

// Header names are matched without regard to case: the update's lower-case accept replaces the
// default Accept. The merged header list holds exactly the two entries the update gave.
TEST_F(download_installer_test, keeps_an_accept_header_of_the_update_and_sends_the_others) {
    auto update = update_for(s_server->url("/installer.exe"));
    update.request_headers = {{"accept", "application/x-msdownload"}, {"X-Channel", "beta"}};
    ASSERT_FALSE(download_installer(update, nullptr, nullptr).is_error());
    auto request = s_server->requests().back();
    EXPECT_EQ(request.header("Accept"), "application/x-msdownload");
    EXPECT_EQ(request.header("X-Channel"), "beta");
    EXPECT_EQ(download_request_headers(update).size(), 2u);
}

// Both a one-hop and a two-hop redirect end at /installer.exe and yield the full installer.
TEST_F(download_installer_test, follows_redirects_to_the_file) {
    for (std::string path : {"/moved", "/twice"}) {
        SCOPED_TRACE(path);
        auto bytes = download_installer(update_for(s_server->url(path)), nullptr, nullptr);
        ASSERT_FALSE(bytes.is_error()) << bytes.get_error().text();
        EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()), installer_text);
        EXPECT_EQ(s_server->requests().back().path, "/installer.exe");
    }
}

// The error text is wrapped in backticks and gives the status with its reason phrase; a status the
// client has no phrase for, such as 599, reads "<unknown status code>". No chunk or finish
// callback fires.
TEST_F(download_installer_test, a_status_outside_success_names_the_status) {
    struct status_row {
        std::string path;
        std::string expected;
    };
    status_row const rows[] = {
        {"/missing", "`Download request failed with status: 404 Not Found`"},
        {"/odd", "`Download request failed with status: 599 <unknown status code>`"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.path);
        download_log log;
        auto bytes =
            download_installer(update_for(s_server->url(row.path)), log.chunk(), log.finish());
        ASSERT_TRUE(bytes.is_error());
        EXPECT_EQ(bytes.get_error().text(), row.expected);
        EXPECT_TRUE(log.pieces.empty());
        EXPECT_EQ(log.finishes, 0);
    }
}

// The error names the URL, and finish is not called, so a cut body is never reported as complete.
TEST_F(download_installer_test, a_body_cut_short_is_the_clients_body_error) {
    auto url = s_server->url("/cut");
    auto bytes = download_installer(update_for(url), m_log.chunk(), m_log.finish());
    ASSERT_TRUE(bytes.is_error());
    EXPECT_EQ(bytes.get_error().text(), "request or response body error for url (" + url + ")");
    EXPECT_EQ(m_log.finishes, 0);
}

// Bytes that reached the chunk callback before the error; zero unless set.
TEST_F(download_installer_test, a_body_frame_that_does_not_hold_is_the_clients_body_error) {
    struct row {
        char const* name;
        std::string answer;
        std::optional<std::string> body;
        // Bytes handed on before the error.
        std::size_t handed_on = 0;
    };
    std::string const body(70, 'i');
    row const rows[] = {
        {"a length beyond what libcurl counts, and three bytes",
         "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nMZa", std::nullopt, 3},
        {"two different lengths",
         "HTTP/1.1 200 OK\r\nContent-Length: 70\r\nContent-Length: 3\r\n\r\n" + body, std::nullopt},
        {"two different lengths in one list",
         "HTTP/1.1 200 OK\r\nContent-Length: 70, 3\r\n\r\n" + body, std::nullopt},
        {"the same length twice",
         "HTTP/1.1 200 OK\r\nContent-Length: 70\r\nContent-Length: 70\r\n\r\n" + body, body},
        {"the same length twice in one list",
         "HTTP/1.1 200 OK\r\nContent-Length: 70 , 70\r\n\r\n" + body, body},
        // A transfer coding frames the body: the length does not count.
        {"a chunked body with a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 70\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nMZa\r\n0\r\n\r\n",
         "MZa"},
        // Of the transfer codings only chunked is read: libcurl would undo the others however
        // far they inflate.
        {"gzip, then chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" +
             compressed_bodies::chunked(compressed_bodies::gzip_of(body)),
         std::nullopt},
        {"deflate, then chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate, chunked\r\n\r\n" +
             compressed_bodies::chunked(compressed_bodies::zlib_of(body)),
         std::nullopt},
        {"gzip alone, framed by the end of the connection",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n" + compressed_bodies::gzip_of(body),
         std::nullopt},
        {"gzip and chunked in headers of their own",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
             compressed_bodies::chunked(compressed_bodies::gzip_of(body)),
         std::nullopt},
        {"a coding nobody knows",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: x-unknown, chunked\r\n\r\n" +
             compressed_bodies::chunked(body),
         std::nullopt},
        {"chunked in capitals",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n" + compressed_bodies::chunked(body),
         body},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // The handler ignores the path and writes the row's response as given.
        raw_http_server server([&row](int socket, std::string const&) {
            raw_http_server::send_all(socket, row.answer);
        });
        auto url = server.url("/installer.exe");
        download_log log;
        auto bytes = download_installer(update_for(url), log.chunk(), log.finish());
        // A row without a body must fail with the body error. Only handed_on bytes may reach the
        // callback first, such as the 3 bytes after a length of 2^64-1, and finish never fires.
        if (!row.body) {
            ASSERT_TRUE(bytes.is_error());
            EXPECT_EQ(bytes.get_error().text(),
                      "request or response body error for url (" + url + ")");
            EXPECT_EQ(log.received(), row.handed_on);
            EXPECT_EQ(log.finishes, 0);
            continue;
        }
        ASSERT_FALSE(bytes.is_error()) << bytes.get_error().text();
        EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()), *row.body);
        EXPECT_EQ(log.finishes, 1);
    }
}

// Only 301, 302, 303, 307 and 308 are followed. Every other status fails with its own text and
// leaves the redirect target unasked.
TEST_F(download_installer_test, only_the_redirect_statuses_of_the_fetch_standard_are_followed) {
    struct row {
        int status;
        std::optional<std::string> error;
    };
    row const rows[] = {
        {300, "`Download request failed with status: 300 Multiple Choices`"},
        {301, std::nullopt},
        {302, std::nullopt},
        {303, std::nullopt},
        {304, "`Download request failed with status: 304 Not Modified`"},
        {305, "`Download request failed with status: 305 Use Proxy`"},
        {306, "`Download request failed with status: 306 <unknown status code>`"},
        {307, std::nullopt},
        {308, std::nullopt},
        {399, "`Download request failed with status: 399 <unknown status code>`"},
    };
    // Every route returns its status with a Location that points at the shared server's installer,
    // and a body that is not the installer, so following and not following can be told apart.
    std::vector<std::pair<std::string, route>> routes;
    for (auto const& row : rows)
        routes.push_back({"/" + std::to_string(row.status),
                          route(row.status, "MZ not the installer",
                                {{"Location", s_server->url("/installer.exe")}})});
    http_test_server redirecting(routes);
    for (auto const& row : rows) {
        SCOPED_TRACE(row.status);
        auto asked_before = s_server->requests().size();
        download_log log;
        auto bytes =
            download_installer(update_for(redirecting.url("/" + std::to_string(row.status))),
                               log.chunk(), log.finish());
        // Counts requests reaching the shared server during this download: one if the redirect was
        // followed, none if not.
        EXPECT_EQ(s_server->requests().size() - asked_before, row.error ? 0u : 1u);
        if (row.error) {
            ASSERT_TRUE(bytes.is_error());
            EXPECT_EQ(bytes.get_error().text(), *row.error);
            EXPECT_TRUE(log.pieces.empty());
            continue;
        }
        ASSERT_FALSE(bytes.is_error()) << bytes.get_error().text();
        EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()), installer_text);
    }
}

// The installer is read as the server sends it: a megabyte on the wire that would inflate to a
// gibibyte is refused before a byte of it is inflated.
TEST_F(download_installer_test, an_installer_that_would_inflate_to_a_gibibyte_is_refused_as_sent) {
    // The two bodies differ only in how far they inflate, 2^30 bytes against 1024, so any memory
    // growth beyond the small run comes from inflating.
    auto const large =
        compressed_bodies::chunked(compressed_bodies::gzip_of("MZ", '\0', std::uint64_t(1) << 30));
    auto const small = compressed_bodies::chunked(compressed_bodies::gzip_of("MZ", '\0', 1024));
    raw_http_server server([&](int socket, std::string const& path) {
        raw_http_server::send_all(socket, "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n"
                                          "Connection: close\r\n\r\n");
        raw_http_server::send_all(socket, path == "/large" ? large : small);
    });
    auto download = [&](char const* path) {
        (void)download_installer(update_for(server.url(path)), nullptr, nullptr);
    };
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed memory, so peaks say nothing under it.
    auto growth = update_test_tools::peak_memory_growth([&] { download("/small"); },
                                                        [&] { download("/large"); });
    // The peak may not be measurable, so the limit is checked only when a value comes back. The
    // limit is 64 * 1024 kilobytes, 64 MiB, far below the gibibyte the body would inflate to.
    if (growth) {
        RecordProperty("peak_growth_kilobytes", static_cast<int>(*growth));
        EXPECT_LT(*growth, 64 * 1024) << "kilobytes";
    }
#endif
    auto url = server.url("/large");
    // Refused before any bytes reach the chunk callback.
    auto bytes = download_installer(update_for(url), m_log.chunk(), m_log.finish());
    ASSERT_TRUE(bytes.is_error());
    EXPECT_EQ(bytes.get_error().text(), "request or response body error for url (" + url + ")");
    EXPECT_TRUE(m_log.pieces.empty());
}

// A head with no blank line after it fails as a sending error. A Location whose host cannot be
// parsed fails as a redirect error. In both cases /moved is the only path ever requested.
TEST_F(download_installer_test, a_redirect_that_breaks_off_or_names_no_host_fetches_nothing) {
    struct row {
        char const* name;
        std::string answer;
        char const* error;
    };
    row const rows[] = {
        {"a head cut off", "HTTP/1.1 302 Found\r\nLocation: /installer.exe\r\n",
         "error sending request"},
        {"a host no host may hold", "HTTP/1.1 302 Found\r\nLocation: https://exa%7cmple/\r\n\r\n",
         "error following redirect"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> asked;
        raw_http_server server([&](int socket, std::string const& path) {
            asked.push_back(path);
            raw_http_server::send_all(socket, row.answer);
        });
        auto url = server.url("/moved");
        auto bytes = download_installer(update_for(url), nullptr, nullptr);
        ASSERT_TRUE(bytes.is_error());
        EXPECT_EQ(bytes.get_error().text(), std::string(row.error) + " for url (" + url + ")");
        EXPECT_EQ(asked, std::vector<std::string>{"/moved"});
    }
}

// Nothing listens on the closed port, so the client's connect error comes back with the URL.
TEST_F(download_installer_test, no_answer_is_the_clients_request_error) {
    auto url = "http://127.0.0.1:" + std::to_string(update_test::closed_port()) + "/installer.exe";
    auto bytes = download_installer(update_for(url), nullptr, nullptr);
    ASSERT_TRUE(bytes.is_error());
    EXPECT_EQ(bytes.get_error().text(), "error sending request for url (" + url + ")");
}

// A proxy that cannot be parsed fails while the client is being built, so the text carries no URL.
TEST_F(download_installer_test, a_proxy_that_does_not_parse_is_a_builder_error) {
    auto update = update_for(s_server->url("/installer.exe"));
    update.proxy = "::not a proxy::";
    auto bytes = download_installer(update, nullptr, nullptr);
    ASSERT_TRUE(bytes.is_error());
    EXPECT_EQ(bytes.get_error().text(), "builder error");
}

// Framed only by the server closing the connection: the whole body still arrives, and no chunk
// carries a total.
TEST_F(download_installer_test, a_body_without_length_still_arrives_and_has_no_total) {
    raw_http_server server([](int socket, std::string const&) {
        raw_http_server::send_all(socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        raw_http_server::send_all(socket, installer_text);
    });
    auto bytes =
        download_installer(update_for(server.url("/installer.exe")), m_log.chunk(), m_log.finish());
    ASSERT_FALSE(bytes.is_error()) << bytes.get_error().text();
    EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()), installer_text);
    ASSERT_FALSE(m_log.pieces.empty());
    for (auto const& piece : m_log.pieces)
        EXPECT_EQ(piece.total, std::nullopt);
    EXPECT_EQ(m_log.received(), installer_text.size());
    EXPECT_EQ(m_log.finishes, 1);
}

// Chunked framing replaces any length, so the total stays empty while the pieces join to
// "MZabcdef".
TEST_F(download_installer_test, a_chunked_body_has_no_total) {
    raw_http_server server([](int socket, std::string const&) {
        raw_http_server::send_all(socket,
                                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                                  "Connection: close\r\n\r\n5\r\nMZabc\r\n3\r\ndef\r\n0\r\n\r\n");
    });
    auto bytes = download_installer(update_for(server.url("/x")), m_log.chunk(), m_log.finish());
    ASSERT_FALSE(bytes.is_error()) << bytes.get_error().text();
    EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()), "MZabcdef");
    for (auto const& piece : m_log.pieces)
        EXPECT_EQ(piece.total, std::nullopt);
}

// The leading plus is accepted, and the 8 becomes each chunk's total.
TEST_F(download_installer_test, a_length_with_a_plus_sign_is_read_as_the_total) {
    raw_http_server server([](int socket, std::string const&) {
        raw_http_server::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: +8\r\n"
                                          "Connection: close\r\n\r\nMZabcdef");
    });
    auto bytes = download_installer(update_for(server.url("/x")), m_log.chunk(), m_log.finish());
    ASSERT_FALSE(bytes.is_error()) << bytes.get_error().text();
    EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()), "MZabcdef");
    ASSERT_FALSE(m_log.pieces.empty());
    for (auto const& piece : m_log.pieces)
        EXPECT_EQ(piece.total, 8u);
}

// Accepts ASCII digits with one optional leading plus, allows leading zeros, and goes up to
// 2^64-1. It rejects overflow, empty text, a sign with no digits, minus signs, inner or leading
// spaces, trailing letters and hex.
TEST(content_length, is_a_decimal_number_with_an_optional_plus) {
    struct length_row {
        std::string text;
        std::optional<std::uint64_t> expected;
    };
    length_row const rows[] = {
        {"0", 0},
        {"70004", 70004},
        {"+12", 12},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-1", std::nullopt},
        {"+-1", std::nullopt},
        {"1 2", std::nullopt},
        {"12a", std::nullopt},
        {"0x10", std::nullopt},
        {" 5", std::nullopt},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_content_length(row.text), row.expected);
    }
}

// Goes through the /moved redirect. The launcher sees the cleanup hook, then an open of a file
// named from the product name and version, then exit with status 0, in that order.
TEST_F(download_installer_test, install_update_downloads_verifies_and_starts_the_installer) {
    auto update = update_for(s_server->url("/moved"));
    auto installed = install_update(update, m_log.chunk(), m_log.finish(), m_launcher);
    ASSERT_FALSE(installed.is_error()) << installed.get_error().text();
    ASSERT_EQ(m_launcher.events.size(), 3u);
    EXPECT_EQ(m_launcher.events[0], "cleanup");
    EXPECT_TRUE(m_launcher.events[1].ends_with("/Solvane-1.2.0-installer.exe"));
    EXPECT_EQ(m_launcher.events[2], "exit 0");
    EXPECT_EQ(m_log.finishes, 1);
}

// A download error is passed on unchanged, and a signature made with another key fails
// verification. Neither error reaches the launcher or changes the update folders.
TEST_F(download_installer_test, install_update_stops_at_the_first_error_and_writes_nothing) {
    auto before = update_folders();
    auto missing =
        install_update(update_for(s_server->url("/missing")), nullptr, nullptr, m_launcher);
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.get_error().text(), "`Download request failed with status: 404 Not Found`");

    auto other_keys = minisign_key_pair();
    auto update = update_for(s_server->url("/installer.exe"));
    update.signature = other_keys.sign(to_bytes(installer_text));
    auto foreign = install_update(update, nullptr, nullptr, m_launcher);
    ASSERT_TRUE(foreign.is_error());
    EXPECT_EQ(foreign.get_error().text(),
              "The signature was created with a different key than the one provided");

    EXPECT_TRUE(m_launcher.events.empty());
    EXPECT_EQ(update_folders(), before);
}

} // namespace
