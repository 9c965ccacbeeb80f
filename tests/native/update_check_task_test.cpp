#include "config/updater_settings.hpp"
#include "memory_app.hpp"
#include "test_servers.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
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

memory_app::options updates_from(std::string const& url) {
    memory_app::options options;
    options.adjust_context = [url](shell::app_context& context) {
        context.config.plugins["updater"] = {{"endpoints", {url}},
                                             {"pubkey", std::string(solvane::update_public_key)},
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
        EXPECT_EQ(lines, "Solvane is already up to date.\nSolvane is already up to date.\n") << errors.text();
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
    EXPECT_EQ(errors.wait_for_lines(1), "Failed to check for updates: error sending request for url (" + url + ")\n");
}

} // namespace
