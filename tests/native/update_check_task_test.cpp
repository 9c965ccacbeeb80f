#include "config/updater_settings.hpp"
#include "fake_opener.hpp"
#include "memory_app.hpp"
#include "raw_http_server.hpp"
#include "test_servers.hpp"
#include "update_test_tools.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

using test_support::memory_app;

// Sends one of the process's standard streams to a file for the life of the object, so that a
// test can watch lines that worker threads write while the test goes on.
class stream_capture {
  public:
    explicit stream_capture(int descriptor) : m_descriptor(descriptor) {
        m_path = m_folder.path() / "stream";
        std::fflush(nullptr);
        m_saved = ::dup(descriptor);
        auto file = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, descriptor);
        ::close(file);
    }
    ~stream_capture() {
        std::fflush(nullptr);
        ::dup2(m_saved, m_descriptor);
        ::close(m_saved);
        // Whatever the test framework itself wrote meanwhile (a failure, say) is shown after all.
        auto captured = text();
        (void)!::write(m_descriptor, captured.data(), captured.size());
    }
    [[nodiscard]] std::string text() const {
        std::ifstream file(m_path);
        std::stringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }
    // Waits, a bounded time, until the stream holds at least this many lines.
    [[nodiscard]] std::string wait_for_lines(std::size_t count) const {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            auto current = text();
            if (static_cast<std::size_t>(std::count(current.begin(), current.end(), '\n')) >= count)
                return current;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text();
    }

  private:
    update_test::temporary_folder m_folder;
    std::filesystem::path m_path;
    int m_descriptor;
    int m_saved;
};

memory_app::options updates_from(std::string const& url,
                                 std::string public_key = std::string(solvane::update_public_key)) {
    memory_app::options options;
    options.adjust_context = [url, public_key](shell::app_context& context) {
        context.config.plugins["updater"] = {{"endpoints", {url}},
                                             {"pubkey", public_key},
                                             {"dangerousInsecureTransportProtocol", true}};
    };
    return options;
}

TEST(update_check_task, two_checks_chosen_together_each_write_their_own_line) {
    update_test::http_test_server server({{"/latest.json", update_test::route(204)}});
    stream_capture output(STDOUT_FILENO);
    stream_capture errors(STDERR_FILENO);
    {
        memory_app app(updates_from(server.url("/latest.json")));
        app.backend().choose_menu_entry("check_updates");
        app.backend().choose_menu_entry("check_updates");
        auto lines = output.wait_for_lines(2);
        EXPECT_EQ(lines, "Solvane is already up to date.\nSolvane is already up to date.\n")
            << errors.text();
        // The check changes nothing that the user sees.
        EXPECT_TRUE(app.window().visible);
        EXPECT_FALSE(app.backend().trays()[0].removed);
    }
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(update_check_task, the_card_stays_responsive_while_a_check_waits_on_a_silent_server) {
    std::optional<update_test::http_test_server> server;
    server.emplace(std::vector<std::pair<std::string, update_test::route>>{
        {"/latest.json", update_test::route(200, "", {}, "hang")}});
    auto url = server->url("/latest.json");
    stream_capture errors(STDERR_FILENO);
    memory_app app(updates_from(url));
    app.backend().choose_menu_entry("check_updates");
    for (int attempt = 0; attempt < 500 && server->requests().empty(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server->requests().size(), 1u) << errors.text();

    // The server has the request and says nothing; the tray and the card still answer.
    app.backend().choose_menu_entry("show");
    EXPECT_FALSE(app.window().visible);
    app.backend().choose_menu_entry("show");
    EXPECT_TRUE(app.window().visible);
    EXPECT_EQ(errors.text(), "");

    server.reset();
    EXPECT_EQ(errors.wait_for_lines(1),
              "Failed to check for updates: error sending request for url (" + url + ")\n");
}

// More checks wait than the task runtime once had workers (at most 8), and one more still runs.
TEST(update_check_task, checks_that_wait_on_a_silent_server_never_keep_another_from_running) {
    constexpr std::size_t stalled = 16;
    // The first connections wait for ever, as on a server or a proxy that has stalled; later
    // ones get 204.
    std::atomic<std::size_t> taken{0};
    std::optional<raw_http_server> server;
    server.emplace([&](int socket, std::string const&) {
        if (taken++ < stalled)
            server->hold(socket);
        else
            raw_http_server::send_all(socket, "HTTP/1.1 204 No Content\r\n\r\n");
    });
    auto url = server->url("/latest.json");
    stream_capture output(STDOUT_FILENO);
    stream_capture errors(STDERR_FILENO);
    {
        memory_app app(updates_from(url));
        // Released before the app goes, whatever happens: the app waits for its checks.
        struct release_on_exit {
            raw_http_server& server;
            ~release_on_exit() { server.release_held(); }
        } release{*server};
        for (std::size_t check = 0; check < stalled; ++check)
            app.backend().choose_menu_entry("check_updates");
        ASSERT_TRUE(server->wait_for_held(stalled)) << errors.text();

        app.backend().choose_menu_entry("check_updates");
        EXPECT_EQ(output.wait_for_lines(1), "Solvane is already up to date.\n");
        EXPECT_EQ(errors.text(), "");

        server->release_held();
        std::string failures;
        for (std::size_t check = 0; check < stalled; ++check)
            failures +=
                "Failed to check for updates: error sending request for url (" + url + ")\n";
        EXPECT_EQ(errors.wait_for_lines(stalled), failures);
    }
}

std::string release_manifest(std::string const& version, std::string const& url,
                             std::string const& signature) {
    return nlohmann::json{
        {"version", version},
        {"platforms", {{"windows-x86_64", {{"url", url}, {"signature", signature}}}}}}
        .dump();
}

TEST(update_check_task,
     a_newer_signed_release_is_fetched_checked_and_started_and_the_program_ends_with_0) {
    update_test_tools::minisign_key_pair keys;
    std::string const installer = "MZ this stands in for an installer";
    auto signature = keys.sign(update_test_tools::to_bytes(installer));
    std::vector<std::pair<std::string, update_test::route>> routes{
        {"/installer.exe", update_test::route(200, installer)}};
    // The manifest names the installer on the same server, whose port is known only once it runs.
    update_test::http_test_server files(routes);
    update_test::http_test_server manifest(
        {{"/latest.json",
          update_test::route(200,
                             release_manifest("1.0.1", files.url("/installer.exe"), signature))}});
    fake_opener opener;
    EXPECT_EXIT(
        {
            ::setenv("PATH", opener.path_variable().c_str(), 1);
            memory_app app(updates_from(manifest.url("/latest.json"), keys.public_key_setting()));
            app.backend().choose_menu_entry("check_updates");
            std::this_thread::sleep_for(std::chrono::seconds(30));
        },
        ::testing::ExitedWithCode(0), "");
    auto record = opener.wait_for_record();
    ASSERT_TRUE(record.has_value());
    std::istringstream lines(*record);
    std::string count, file;
    std::getline(lines, count);
    std::getline(lines, file);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(std::filesystem::path(file).filename(), "Solvane-1.0.1-installer.exe");
    EXPECT_EQ(update_test_tools::read_text_file(file), installer);
}

TEST(update_check_task,
     a_failed_download_is_reported_after_the_installing_line_and_the_card_goes_on) {
    update_test_tools::minisign_key_pair keys;
    update_test::http_test_server files({{"/missing.exe", update_test::route(404, "gone")}});
    auto download = files.url("/missing.exe");
    update_test::http_test_server manifest(
        {{"/latest.json",
          update_test::route(200, release_manifest("v1.0.0+1", download, "c2lnbmF0dXJl"))}});
    stream_capture output(STDOUT_FILENO);
    stream_capture errors(STDERR_FILENO);
    memory_app app(updates_from(manifest.url("/latest.json"), keys.public_key_setting()));
    app.backend().choose_menu_entry("check_updates");
    EXPECT_EQ(errors.wait_for_lines(1),
              "Failed to install update: `Download request failed with status: 404 Not Found`\n");
    EXPECT_EQ(output.text(), "Installing Solvane update 1.0.0+1 from " + download + "\n");
    EXPECT_TRUE(app.window().visible);
    EXPECT_FALSE(app.exit_status(std::chrono::milliseconds(50)).has_value());
}

// A "\" in an http or https URL ends its host, as browsers read it: the download goes to the host
// that the printed line names, not to the one a user name would hide.
TEST(update_check_task, a_download_goes_to_the_host_that_the_printed_line_names) {
    struct row {
        char const* download;
        char const* printed;
        char const* proxy_variable;
        // What the proxy was asked for: the tunnel's host and port, or the whole URL.
        char const* asked;
        char const* error;
    };
    row const rows[] = {
        {"https://cdn.example.com\\@evil.test/app.exe",
         "https://cdn.example.com/@evil.test/app.exe", "HTTPS_PROXY", "cdn.example.com:443",
         "error sending request for url (https://cdn.example.com/@evil.test/app.exe)"},
        {"http://evil.test\\\\@cdn.example.com/app.exe",
         "http://evil.test//@cdn.example.com/app.exe", "HTTP_PROXY",
         "http://evil.test//@cdn.example.com/app.exe",
         "`Download request failed with status: 502 Bad Gateway`"},
    };
    update_test::clear_proxy_environment();
    for (auto const& row : rows) {
        SCOPED_TRACE(row.download);
        // A proxy that only notes what it is asked for, so that nothing leaves the machine.
        std::mutex asked_lock;
        std::vector<std::string> asked;
        raw_http_server proxy([&](int socket, std::string const& target) {
            {
                std::lock_guard lock(asked_lock);
                asked.push_back(target);
            }
            raw_http_server::send_all(socket, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n"
                                              "Connection: close\r\n\r\n");
        });
        update_test::http_test_server manifest(
            {{"/latest.json",
              update_test::route(200, release_manifest("1.0.1", row.download, "c2lnbmF0dXJl"))}});
        update_test::scoped_environment through_proxy(row.proxy_variable, proxy.url(""));
        update_test::scoped_environment manifest_direct("NO_PROXY", "127.0.0.1");
        stream_capture output(STDOUT_FILENO);
        stream_capture errors(STDERR_FILENO);
        memory_app app(updates_from(manifest.url("/latest.json")));
        app.backend().choose_menu_entry("check_updates");
        EXPECT_EQ(errors.wait_for_lines(1),
                  "Failed to install update: " + std::string(row.error) + "\n");
        EXPECT_EQ(output.text(),
                  "Installing Solvane update 1.0.1 from " + std::string(row.printed) + "\n");
        std::lock_guard lock(asked_lock);
        EXPECT_EQ(asked, std::vector<std::string>{row.asked});
    }
}

// What a check came to whose every request went through one proxy: its lines, and what the proxy
// was asked, in order.
struct proxied_check {
    std::string output;
    std::string errors;
    std::vector<std::string> asked;
};

// Every request of the check goes through a proxy on 127.0.0.1 that serves the manifest of
// updates.example and a redirect from files.example/app.exe, and answers anything else with 502.
// No host goes around it, 127.0.0.1 included: nothing leaves the machine, and every host that the
// check asks for is seen.
proxied_check check_through_recording_proxy(std::string const& manifest,
                                            std::string const& location) {
    std::mutex asked_lock;
    std::vector<std::string> asked;
    raw_http_server proxy([&](int socket, std::string const& target) {
        {
            std::lock_guard lock(asked_lock);
            asked.push_back(target);
        }
        if (target == "http://updates.example/latest.json")
            raw_http_server::send_all(
                socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(manifest.size()) + "\r\nConnection: close\r\n\r\n" +
                            manifest);
        else if (target == "http://files.example/app.exe")
            raw_http_server::send_all(socket,
                                      "HTTP/1.1 302 Found\r\nLocation: " + location +
                                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            raw_http_server::send_all(socket, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n"
                                              "Connection: close\r\n\r\n");
    });
    update_test::clear_proxy_environment();
    update_test::scoped_environment http_proxy("HTTP_PROXY", proxy.url(""));
    update_test::scoped_environment https_proxy("HTTPS_PROXY", proxy.url(""));
    proxied_check check;
    {
        stream_capture output(STDOUT_FILENO);
        stream_capture errors(STDERR_FILENO);
        memory_app app(updates_from("http://updates.example/latest.json"));
        app.backend().choose_menu_entry("check_updates");
        check.errors = errors.wait_for_lines(1);
        check.output = output.text();
    }
    std::lock_guard lock(asked_lock);
    check.asked = asked;
    return check;
}

// A NUL in a host is part of it: a host that the NUL would cut short, to a name, to an address of
// this machine or to another name, is refused, whether the manifest names it or a redirect does,
// and is never asked for.
TEST(update_check_task, a_host_that_a_nul_would_cut_short_is_never_asked_for) {
    struct row {
        std::string download;
        std::string location;
        char const* output;
        char const* error;
        std::vector<std::string> asked;
    };
    std::string const manifest_url = "http://updates.example/latest.json";
    std::string const download_url = "http://files.example/app.exe";
    auto const refused_download =
        "Failed to check for updates: invalid value for `url`: invalid domain character\n";
    auto const refused_redirect = "Failed to install update: error following redirect for url "
                                  "(http://files.example/app.exe)\n";
    auto const installing = "Installing Solvane update 1.0.1 from http://files.example/app.exe\n";
    row const rows[] = {
        {"http://bank.example%00\xc3\xa9/", "", "", refused_download, {manifest_url}},
        {"http://127.0.0.1%00\xc3\xa9/", "", "", refused_download, {manifest_url}},
        {"https://10.0.0.1%00\xc3\xa9.evil.example/", "", "", refused_download, {manifest_url}},
        {download_url,
         "//127.0.0.1%00\xc3\xa9/x",
         installing,
         refused_redirect,
         {manifest_url, download_url}},
        {download_url,
         "//bank.example%00\xc3\xa9/x",
         installing,
         refused_redirect,
         {manifest_url, download_url}},
        {download_url,
         "https://10.0.0.1%00\xc3\xa9.evil.example/",
         installing,
         refused_redirect,
         {manifest_url, download_url}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.download + " " + row.location);
        auto check = check_through_recording_proxy(
            release_manifest("1.0.1", row.download, "c2lnbmF0dXJl"), row.location);
        EXPECT_EQ(check.errors, row.error);
        EXPECT_EQ(check.output, row.output);
        EXPECT_EQ(check.asked, row.asked);
    }
}

// A manifest whose bad platform entry is followed by a good one under the same key is refused
// with the bad entry's error before anything is downloaded; of two good ones the last serves.
TEST(update_check_task,
     a_bad_platform_entry_that_its_key_repeats_fails_the_check_before_any_download) {
    std::string const manifest_url = "http://updates.example/latest.json";
    auto const entry = [](char const* url) {
        return std::string(R"({"url":")") + url + R"(","signature":"c2lnbmF0dXJl"})";
    };
    auto const manifest = [](std::string const& first, std::string const& last) {
        return R"({"version":"1.0.1","platforms":{"windows-x86_64":)" + first +
               R"(,"windows-x86_64":)" + last + "}}";
    };
    auto bad_first = check_through_recording_proxy(
        manifest(entry("not a url"), entry("http://files.example/app.exe")), "");
    EXPECT_EQ(
        bad_first.errors,
        "Failed to check for updates: invalid value for `url`: relative URL without a base\n");
    EXPECT_EQ(bad_first.output, "");
    EXPECT_EQ(bad_first.asked, std::vector<std::string>{manifest_url});

    auto good_twice = check_through_recording_proxy(
        manifest(entry("http://elsewhere.example/app.exe"), entry("http://files.example/app.exe")),
        "/gone");
    EXPECT_EQ(good_twice.errors,
              "Failed to install update: `Download request failed with status: 502 Bad Gateway`\n");
    EXPECT_EQ(good_twice.output,
              "Installing Solvane update 1.0.1 from http://files.example/app.exe\n");
    EXPECT_EQ(good_twice.asked,
              (std::vector<std::string>{manifest_url, "http://files.example/app.exe",
                                        "http://files.example/gone"}));
}

// The installer download may be plain http, so anyone on the way can announce any length; under
// an address-space limit the check must still end with its ordinary line.
TEST(update_check_task, an_announced_length_beyond_all_memory_is_an_ordinary_failure) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory leaves no room under an address limit";
#endif
    raw_http_server files([](int socket, std::string const&) {
        raw_http_server::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n"
                                          "Connection: close\r\n\r\nMZ and no more");
    });
    auto download = files.url("/installer.exe");
    update_test::http_test_server manifest(
        {{"/latest.json",
          update_test::route(200, release_manifest("1.0.1", download, "c2lnbmF0dXJl"))}});
    auto expected =
        "Failed to install update: request or response body error for url (" + download + ")\n";
    EXPECT_EXIT(
        {
            int real_errors = ::dup(STDERR_FILENO);
            stream_capture errors(STDERR_FILENO);
            memory_app app(updates_from(manifest.url("/latest.json")));
            // Room for the check itself, far less than the announced length or a share of it.
            // The worker threads start with the first check; one heap for all of them keeps their
            // share of the limit to their stacks.
            ::mallopt(M_ARENA_MAX, 1);
            if (!update_test_tools::limit_address_space(std::size_t(256) << 20))
                std::_Exit(2);
            app.backend().choose_menu_entry("check_updates");
            auto lines = errors.wait_for_lines(1);
            (void)!::write(real_errors, lines.data(), lines.size());
            std::_Exit(lines == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
