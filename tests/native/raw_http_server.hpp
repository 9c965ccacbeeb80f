#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback HTTP server that writes whatever bytes the test's responder writes, for answers the
// ordinary test server never gives: a body ended by closing the connection, odd Content-Length
// texts, a body generated as it is sent. It answers one connection at a time and stops with the
// object; every wait has a time-out. It can also hold connections open without an answer.
class raw_http_server {
  public:
    // Gets the connected socket and the request's path, writes the answer; the connection is
    // closed afterwards.
    using responder = std::function<void(int socket, std::string const& path)>;

    explicit raw_http_server(responder respond);
    raw_http_server(raw_http_server const&) = delete;
    raw_http_server& operator=(raw_http_server const&) = delete;
    ~raw_http_server();

    [[nodiscard]] std::string url(std::string const& path) const;

    // Writes all of the text; false when the peer went away.
    static bool send_all(int socket, std::string_view text);

    // For the responder: the connection stays open and unanswered when it returns, as on a
    // server that has stalled, until release_held or the end of the server.
    void hold(int socket);
    void release_held();
    // Waits, a bounded time, until this many connections are held.
    [[nodiscard]] bool wait_for_held(std::size_t count);

  private:
    void serve();

    responder m_respond;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_held_changed;
    std::vector<int> m_held;
    std::thread m_thread;
};
