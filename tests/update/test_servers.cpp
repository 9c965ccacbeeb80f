#include "test_servers.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace update_test {

namespace {

constexpr auto start_wait = std::chrono::seconds(20);

[[noreturn]] void fail(std::string const& message) {
    throw std::runtime_error(message);
}

std::filesystem::path source_dir() {
    if (auto* dir = std::getenv("SOLVANE_SOURCE_DIR"))
        return dir;
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

std::string python() {
    return SOLVANE_TEST_PYTHON3;
}

std::string read_text(std::filesystem::path const& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

bool can_connect(int port) {
    int socket_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected =
        ::connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket_fd);
    return connected;
}

int run_and_wait(std::vector<std::string> const& arguments) {
    std::vector<char*> argv;
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

child_process::child_process(std::vector<std::string> const& arguments) {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        fail("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    m_output = output[0];
    if (spawned != 0) {
        m_pid = -1;
        fail("cannot start " + arguments.front());
    }
}

child_process::~child_process() {
    stop();
}

void child_process::stop() {
    if (m_input >= 0)
        ::close(m_input);
    m_input = -1;
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    m_pid = -1;
    if (m_output >= 0)
        ::close(m_output);
    m_output = -1;
}

std::optional<std::string> child_process::read_line(std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        if (auto end = m_buffered.find('\n'); end != std::string::npos) {
            auto line = m_buffered.substr(0, end);
            m_buffered.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd descriptor{m_output, POLLIN, 0};
        if (::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        auto count = ::read(m_output, buffer, sizeof buffer);
        if (count <= 0)
            return std::nullopt;
        m_buffered.append(buffer, static_cast<std::size_t>(count));
    }
}

temporary_folder::temporary_folder() {
    auto base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("update-test-" + std::to_string(random()));
        if (std::filesystem::create_directories(candidate)) {
            m_path = candidate;
            return;
        }
    }
    fail("cannot make a temporary folder");
}

temporary_folder::~temporary_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

test_certificates const& certificates() {
    static temporary_folder folder;
    static test_certificates made = [] {
        auto script = source_dir() / "tests/update/make_test_certificates.sh";
        if (run_and_wait({"bash", script.string(), folder.path().string()}) != 0)
            fail("making the test certificates failed");
        return test_certificates{folder.path()};
    }();
    return made;
}

std::optional<std::string> logged_request::header(std::string const& name) const {
    for (auto const& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return std::nullopt;
}

http_test_server::http_test_server(std::vector<std::pair<std::string, route>> const& routes,
                                   std::optional<std::string> certificate) {
    auto table = nlohmann::json::object();
    for (auto const& [path, answer] : routes) {
        auto entry = answer.extra;
        entry["status"] = answer.status;
        entry["body"] = answer.body;
        entry["headers"] = answer.headers;
        if (!answer.behaviour.empty())
            entry["behaviour"] = answer.behaviour;
        table[path] = entry;
    }
    auto routes_file = m_folder.path() / "routes.json";
    std::ofstream(routes_file) << table.dump();
    std::vector<std::string> arguments{
        python(),   (source_dir() / "tests/update/http_test_server.py").string(),
        "--routes", routes_file.string(),
        "--log",    (m_folder.path() / "requests.log").string()};
    if (certificate) {
        m_tls = true;
        arguments.insert(arguments.end(),
                         {"--cert", certificates().certificate(*certificate).string(), "--key",
                          certificates().key(*certificate).string()});
    }
    m_process.emplace(arguments);
    auto line = m_process->read_line(start_wait);
    if (!line || !line->starts_with("port "))
        fail("the test server did not start");
    m_port = std::stoi(line->substr(5));
}

std::string http_test_server::url(std::string const& path) const {
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
}

std::vector<logged_request> http_test_server::requests() const {
    std::vector<logged_request> requests;
    std::istringstream lines(read_text(m_folder.path() / "requests.log"));
    for (std::string line; std::getline(lines, line);) {
        auto entry = nlohmann::json::parse(line);
        logged_request request;
        request.path = entry["path"].get<std::string>();
        for (auto const& header : entry["headers"])
            request.headers.emplace_back(header[0].get<std::string>(),
                                         header[1].get<std::string>());
        requests.push_back(std::move(request));
    }
    return requests;
}

test_proxy::test_proxy() {
    auto log = m_folder.path() / "tinyproxy.log";
    for (int attempt = 0; attempt < 5 && !m_process; ++attempt) {
        m_port = closed_port();
        auto config = m_folder.path() / "tinyproxy.conf";
        std::ofstream(config) << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 30\n"
                              << "LogFile \"" << log.string() << "\"\nLogLevel Info\n"
                              << "MaxClients 20\nAllow 127.0.0.1\nDisableViaHeader Yes\n";
        m_process.emplace(
            std::vector<std::string>{SOLVANE_TEST_TINYPROXY, "-d", "-c", config.string()});
        auto deadline = std::chrono::steady_clock::now() + start_wait;
        while (!can_connect(m_port) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!can_connect(m_port))
            m_process.reset();
    }
    if (!m_process)
        fail("tinyproxy did not start");
}

std::string test_proxy::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> test_proxy::requests() const {
    std::vector<std::string> requests;
    std::istringstream lines(read_text(m_folder.path() / "tinyproxy.log"));
    std::string const marker = "]: Request (file descriptor ";
    for (std::string line; std::getline(lines, line);) {
        auto found = line.find(marker);
        if (found == std::string::npos)
            continue;
        auto start = line.find("): ", found);
        if (start != std::string::npos)
            requests.push_back(line.substr(start + 3));
    }
    return requests;
}

int closed_port() {
    int socket_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket_fd);
    return ntohs(address.sin_port);
}

scoped_environment::scoped_environment(std::string name, std::optional<std::string> value)
    : m_name(std::move(name)) {
    if (auto* old = std::getenv(m_name.c_str()))
        m_old = old;
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

scoped_environment::~scoped_environment() {
    if (m_old)
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

void clear_proxy_environment() {
    for (auto const* name : {"ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY",
                             "https_proxy", "NO_PROXY", "no_proxy", "REQUEST_METHOD"})
        ::unsetenv(name);
}

} // namespace update_test
