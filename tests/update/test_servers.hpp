#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace update_test {

// A child process started by a test and ended with it: its standard input is a pipe the
// child may watch for the test going away, its standard output a pipe the test reads.
class child_process {
  public:
    child_process(std::vector<std::string> const& arguments);
    child_process(child_process const&) = delete;
    child_process& operator=(child_process const&) = delete;
    ~child_process();

    // The next line of the child's standard output; none when none came in time.
    std::optional<std::string> read_line(std::chrono::milliseconds wait);
    void stop();

  private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffered;
};

// A fresh folder under TMPDIR, removed with the object.
class temporary_folder {
  public:
    temporary_folder();
    temporary_folder(temporary_folder const&) = delete;
    temporary_folder& operator=(temporary_folder const&) = delete;
    ~temporary_folder();
    std::filesystem::path const& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// The throwaway authority and server certificates, made once per test program.
struct test_certificates {
    std::filesystem::path folder;
    std::filesystem::path authority() const { return folder / "ca.pem"; }
    std::filesystem::path certificate(std::string const& name) const {
        return folder / (name + ".pem");
    }
    std::filesystem::path key(std::string const& name) const { return folder / (name + ".key"); }
};
test_certificates const& certificates();

// The route table of http_test_server.py.
struct route {
    route(int status = 200, std::string body = {},
          std::vector<std::pair<std::string, std::string>> headers = {}, std::string behaviour = {},
          nlohmann::json extra = nlohmann::json::object())
        : status(status), body(std::move(body)), headers(std::move(headers)),
          behaviour(std::move(behaviour)), extra(std::move(extra)) {}

    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // One of the behaviours of http_test_server.py; its parameters go in extra.
    std::string behaviour;
    nlohmann::json extra;
};

struct logged_request {
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> header(std::string const& name) const;
};

// A local HTTP server, or HTTPS with the named certificate of test_certificates().
class http_test_server {
  public:
    http_test_server(std::vector<std::pair<std::string, route>> const& routes,
                     std::optional<std::string> certificate = std::nullopt);

    int port() const { return m_port; }
    // "http://127.0.0.1:port" + path, or https.
    std::string url(std::string const& path) const;
    std::vector<logged_request> requests() const;

  private:
    temporary_folder m_folder;
    std::optional<child_process> m_process;
    bool m_tls = false;
    int m_port = 0;
};

// tinyproxy on 127.0.0.1, with a log that names every request it forwarded.
class test_proxy {
  public:
    test_proxy();
    int port() const { return m_port; }
    std::string url() const;
    // Request lines the proxy logged, e.g. "GET http://127.0.0.1:4000/x HTTP/1.1".
    std::vector<std::string> requests() const;

  private:
    temporary_folder m_folder;
    int m_port = 0;
    std::optional<child_process> m_process;
};

// A port on 127.0.0.1 where nothing listens.
int closed_port();

// Sets or unsets an environment variable for the scope; the old value comes back after.
class scoped_environment {
  public:
    scoped_environment(std::string name, std::optional<std::string> value);
    scoped_environment(scoped_environment const&) = delete;
    scoped_environment& operator=(scoped_environment const&) = delete;
    ~scoped_environment();

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Unsets every proxy variable and REQUEST_METHOD, so that a proxy of the machine running the
// tests cannot get between the client and the local servers.
void clear_proxy_environment();

} // namespace update_test
