/*
 * Tests run_update_check_steps by handing it update_check_steps whose get_updater, query_update,
 * install_update and restart_app are lambdas. It compares what the check writes to file
 * descriptors 1 and 2 with one expected line per outcome. steps_with builds steps that fail on
 * request and note in a recorder which later steps ran. check_started_together builds steps whose
 * queries wait on a shared std::barrier, so several checks write at the same time. Further tests
 * cover long concurrent lines through a slow pipe, a closed stdout, a failing stdout and a real
 * HTTP test server.
 */
#include <update/update_check.hpp>

#include <test_servers.hpp>

#include <shell/fatal.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace {

using namespace solvane::update;

// Text that reached descriptors 1 and 2 while capture_streams ran its function.
struct captured {
    std::string out;
    std::string err;
};

// Rewinds first, because after the writes the offset sits at the end of the file. It reads until
// read returns 0 or -1, so a read error yields whatever was read before it.
std::string read_all(int descriptor) {
    std::string text;
    ::lseek(descriptor, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

// Points file descriptors 1 and 2 at files of their own while the function runs.
template <typename Function> captured capture_streams(Function&& function) {
    // Flushing before redirecting keeps output already buffered by stdio out of the capture files.
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* out_file = std::tmpfile();
    FILE* err_file = std::tmpfile();
    // The duplicates keep the real stdout and stderr so that they can be put back after the
    // function returns.
    int saved_out = ::dup(STDOUT_FILENO);
    int saved_err = ::dup(STDERR_FILENO);
    ::dup2(fileno(out_file), STDOUT_FILENO);
    ::dup2(fileno(err_file), STDERR_FILENO);
    // Anything the function writes to descriptor 1 or 2, from any thread, lands in the two
    // temporary files.
    function();
    // Flushes buffered stdio output into the temporary file while descriptor 1 still points there.
    std::fflush(stdout);
    ::dup2(saved_out, STDOUT_FILENO);
    ::dup2(saved_err, STDERR_FILENO);
    ::close(saved_out);
    ::close(saved_err);
    // Reads only after the real descriptors are back, and before fclose, which also removes each
    // temporary file.
    captured result{read_all(fileno(out_file)), read_all(fileno(err_file))};
    std::fclose(out_file);
    std::fclose(err_file);
    return result;
}

// The update that an_update finds; its version and URL make up the expected "Installing Solvane
// update 1.0.1 from ..." line.
available_update found_update() {
    available_update update;
    update.release_version_text = "1.0.1";
    update.download_url = "https://downloads.example/Solvane_1.0.1_x64-setup.exe";
    return update;
}

// Set by the install and restart lambdas, so a test can tell which of the later steps the check
// reached.
struct recorder {
    bool installed = false;
    bool restarted = false;
};

// The recorder is captured by reference, so it must outlive the returned steps. client_fails makes
// get_updater fail, and install_fails makes install_update fail after it has marked the install as
// tried.
update_check_steps steps_with(recorder& record,
                              shell::result<std::optional<available_update>> (*query)(),
                              bool client_fails = false, bool install_fails = false) {
    update_check_steps steps;
    steps.get_updater = [client_fails]() -> shell::result<update_client> {
        if (client_fails)
            return shell::error("Updater does not have any endpoints set.");
        return update_client{};
    };
    // The query ignores the client and returns whichever of no_update, an_update or query_fails it
    // was given.
    steps.query_update = [query](update_client const&) { return query(); };
    steps.install_update = [&record, install_fails](available_update) -> shell::result<void> {
        // Set before the failure check, so a failed install still counts as tried; the "install
        // fails" row expects installed true and restarted false.
        record.installed = true;
        if (install_fails)
            return shell::error("`Download request failed with status: 404 Not Found`");
        return shell::ok();
    };
    steps.restart_app = [&record] { record.restarted = true; };
    return steps;
}

shell::result<std::optional<available_update>> no_update() {
    return std::optional<available_update>{};
}
shell::result<std::optional<available_update>> an_update() {
    return std::optional<available_update>(found_update());
}
shell::result<std::optional<available_update>> query_fails() {
    return shell::error("Could not fetch a valid release JSON from the remote");
}

// Each row gives one outcome and the single line it writes. Failures go to stderr with a prefix
// for the failed step, progress goes to stdout, and only a successful install leads to a restart.
TEST(update_check, writes_one_line_per_outcome_on_the_right_stream) {
    struct row {
        char const* name;
        shell::result<std::optional<available_update>> (*query)();
        bool client_fails;
        bool install_fails;
        char const* out;
        char const* err;
        bool installed;
        bool restarted;
    };
    row const rows[] = {
        {"client cannot be built", no_update, true, false, "",
         "Failed to initialize updater: Updater does not have any endpoints set.\n", false, false},
        {"query fails", query_fails, false, false, "",
         "Failed to check for updates: Could not fetch a valid release JSON from the remote\n",
         false, false},
        {"up to date", no_update, false, false, "Solvane is already up to date.\n", "", false,
         false},
        {"install fails", an_update, false, true,
         "Installing Solvane update 1.0.1 from "
         "https://downloads.example/Solvane_1.0.1_x64-setup.exe\n",
         "Failed to install update: `Download request failed with status: 404 Not Found`\n", true,
         false},
        {"installed", an_update, false, false,
         "Installing Solvane update 1.0.1 from "
         "https://downloads.example/Solvane_1.0.1_x64-setup.exe\n",
         "", true, true},
    };
    // SCOPED_TRACE adds the row's name to any failure message, and each row gets a fresh recorder.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        recorder record;
        auto steps = steps_with(record, row.query, row.client_fails, row.install_fails);
        auto streams = capture_streams([&] { run_update_check_steps(steps); });
        EXPECT_EQ(streams.out, row.out);
        EXPECT_EQ(streams.err, row.err);
        EXPECT_EQ(record.installed, row.installed);
        EXPECT_EQ(record.restarted, row.restarted);
    }
}

// A check whose query waits until all checks have started, then finds what it is given; its
// install step gives the result it is given.
update_check_steps check_started_together(std::barrier<>& all_started,
                                          std::optional<available_update> found,
                                          shell::result<void> installed) {
    update_check_steps steps;
    steps.get_updater = []() -> shell::result<update_client> { return update_client{}; };
    steps.query_update =
        [&all_started,
         found](update_client const&) -> shell::result<std::optional<available_update>> {
        // Blocks until as many checks as the barrier was built for have arrived, so every check is
        // inside its query before any of them writes. With fewer checks than that count, the query
        // never returns.
        all_started.arrive_and_wait();
        // An empty optional makes the check report that the application is up to date.
        return found;
    };
    steps.install_update = [installed](available_update) { return installed; };
    steps.restart_app = [] {};
    return steps;
}

// The first check finds nothing and writes the up-to-date line. The second finds 1.0.1, writes the
// installing line, and then its install fails with "no network". That gives two stdout lines and
// one stderr line.
TEST(update_check, two_checks_at_once_each_write_their_own_whole_line) {
    std::barrier both_started(2);
    auto first = check_started_together(both_started, std::nullopt, shell::error("no network"));
    auto second = check_started_together(both_started, found_update(), shell::error("no network"));
    auto streams = capture_streams([&] {
        std::thread one([&] { run_update_check_steps(first); });
        std::thread two([&] { run_update_check_steps(second); });
        one.join();
        two.join();
    });
    auto up_to_date = std::string("Solvane is already up to date.\n");
    auto installing = std::string("Installing Solvane update 1.0.1 from "
                                  "https://downloads.example/Solvane_1.0.1_x64-setup.exe\n");
    // Either order passes, but each line must arrive whole, never cut up by the other one.
    EXPECT_TRUE(streams.out == up_to_date + installing || streams.out == installing + up_to_date)
        << streams.out;
    EXPECT_EQ(streams.err, "Failed to install update: no network\n");
}

TEST(update_check, long_lines_of_concurrent_checks_reach_a_slow_pipe_whole) {
    constexpr int check_count = 8;
    constexpr std::size_t line_length = 100 * 1000;
    std::barrier all_started(check_count);
    std::vector<std::string> expected;
    std::vector<update_check_steps> checks;
    for (int index = 0; index < check_count; ++index) {
        // Each check gets its own letter, 'a' for index 0 up to 'h' for index 7, repeated 100,000
        // times. After sorting, the received lines fall in the same order as expected.
        auto url = "https://downloads.example/" +
                   std::string(line_length, static_cast<char>('a' + index)) + ".exe";
        // There is no trailing newline, because std::getline strips it from each received line.
        expected.push_back("Installing Solvane update 1.0.1 from " + url);
        auto update = found_update();
        update.download_url = url;
        // With installs that succeed, nothing goes to stderr; restart_app does nothing in these
        // steps.
        checks.push_back(check_started_together(all_started, std::move(update), shell::ok()));
    }

    // A pipe takes far less than one line at a time, and its reader is slow, so every line is
    // written in many parts while the other checks wait to write theirs.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::fflush(stdout);
    int saved_out = ::dup(STDOUT_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    std::string received;
    // Reads until end of file, which comes only once no descriptor for the pipe's write end is
    // left open.
    std::thread reader([&received, input = ends[0]] {
        char buffer[4096];
        for (ssize_t count; (count = ::read(input, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(count));
            // The pause keeps the pipe full, so writers block partway through a line.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<std::thread> tasks;
    for (auto& steps : checks)
        tasks.emplace_back([&steps] { run_update_check_steps(steps); });
    for (auto& task : tasks)
        task.join();
    ::dup2(saved_out, STDOUT_FILENO);
    ::close(saved_out);
    // Descriptor 1 has been restored and ends[1] was closed earlier, so the last write end is gone
    // and the reader sees end of file. Joining any earlier would wait forever.
    reader.join();
    ::close(ends[0]);

    // A line cut up by another check's bytes would split into pieces that match no expected
    // string.
    std::vector<std::string> lines;
    std::istringstream stream(received);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    // Prints only the counts, because the received text runs to about 800 KB.
    EXPECT_TRUE(lines == expected) << lines.size() << " lines, " << received.size() << " bytes";
}

// With descriptor 1 closed, writing the installing line fails. The check still goes on to the
// install, and its failure line still reaches stderr.
TEST(update_check, a_missing_stream_is_no_failure) {
    recorder record;
    auto steps = steps_with(record, an_update, false, true);
    auto streams = capture_streams([&] {
        // Saves the capture file's descriptor, so that fd 1 can be pointed back at it after the
        // check.
        int saved = ::dup(STDOUT_FILENO);
        ::close(STDOUT_FILENO);
        run_update_check_steps(steps);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    });
    EXPECT_TRUE(record.installed);
    // Nothing reaches the capture file while descriptor 1 is closed.
    EXPECT_EQ(streams.out, "");
    EXPECT_EQ(streams.err,
              "Failed to install update: `Download request failed with status: 404 Not Found`\n");
}

// Writes to /dev/full fail with "No space left on device". That failure makes the check throw
// shell::invariant_failure before install_update runs.
TEST(update_check, any_other_write_failure_ends_the_check) {
    recorder record;
    auto steps = steps_with(record, an_update);
    std::string caught;
    auto streams = capture_streams([&] {
        int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        int saved = ::dup(STDOUT_FILENO);
        ::dup2(full, STDOUT_FILENO);
        // Runs on its own thread so that its name, set by shell::set_current_thread_name, shows up
        // at the start of the failure's text.
        std::thread task([&] {
            shell::set_current_thread_name("update-check");
            try {
                run_update_check_steps(steps);
            } catch (shell::invariant_failure const& failure) {
                caught = failure.what();
            }
        });
        task.join();
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        ::close(full);
    });
    // The installing line is written before install_update is called, so its failure stops the
    // check before any install is tried.
    EXPECT_FALSE(record.installed);
    EXPECT_TRUE(caught.starts_with("thread 'update-check' failed at ")) << caught;
    EXPECT_TRUE(caught.ends_with("failed printing to stdout: No space left on device")) << caught;
    // The same text, followed by a newline, is also written to stderr.
    EXPECT_EQ(streams.err, caught + "\n");
}

// The task body over a real server: a 204 and a rebuilt release.
TEST(update_check, reports_what_a_real_endpoint_answers) {
    update_test::clear_proxy_environment();
    // "1.0.0+1" differs from the current "1.0.0" only in its build part, yet the expected output
    // reports it as an update to install.
    nlohmann::json rebuilt = {
        {"version", "1.0.0+1"},
        {"platforms",
         {{"windows-x86_64",
           {{"url", "https://downloads.example/setup.exe"}, {"signature", "c2ln"}}}}}};
    // Each path maps to a status and a body: "/none" answers 204 with no body, "/rebuilt" answers
    // 200 with the manifest.
    update_test::http_test_server server(
        {{"/none", {204, ""}}, {"/rebuilt", {200, rebuilt.dump()}}});
    auto steps_for = [&server](std::string const& path) {
        update_check_steps steps;
        // Builds a client from settings, as the application would.
        // dangerousInsecureTransportProtocol lets the server's URL pass; the client tests show a
        // plain http endpoint refused without it.
        steps.get_updater = [&server, path] {
            updater_inputs inputs;
            inputs.settings = {{"endpoints", {server.url(path)}},
                               {"pubkey", "a2V5"},
                               {"dangerousInsecureTransportProtocol", true}};
            inputs.product_name = "Solvane";
            inputs.current_version_text = "1.0.0";
            inputs.executable_path = "/opt/solvane/solvane";
            return build_update_client(inputs);
        };
        // The install always fails, so nothing is downloaded, and the check's last line is that
        // failure.
        steps.install_update = [](available_update) -> shell::result<void> {
            return shell::error(
                "error sending request for url (https://downloads.example/setup.exe)");
        };
        steps.restart_app = [] {};
        return steps;
    };
    // A 204 answer means there is no update.
    auto none = capture_streams([&] { run_update_check_steps(steps_for("/none")); });
    EXPECT_EQ(none.out, "Solvane is already up to date.\n");
    EXPECT_EQ(none.err, "");
    // A fresh set of steps for each path, since each get_updater captures its own path.
    auto newer = capture_streams([&] { run_update_check_steps(steps_for("/rebuilt")); });
    EXPECT_EQ(newer.out,
              "Installing Solvane update 1.0.0+1 from https://downloads.example/setup.exe\n");
    EXPECT_EQ(newer.err, "Failed to install update: error sending request for url "
                         "(https://downloads.example/setup.exe)\n");
}

} // namespace
