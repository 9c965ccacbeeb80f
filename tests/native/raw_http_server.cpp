/*
 * Runs a one-connection-at-a-time HTTP listener on a loopback port the kernel picks. The
 * constructor binds, reads the port back and starts a thread running serve. serve polls the
 * listener in 50 ms rounds so it notices m_stopping, reads each request head, hands the path to
 * the responder, and then closes the connection unless the responder passed it to hold. Held
 * sockets are shared with the test thread through m_mutex and m_held, and m_held_changed wakes
 * wait_for_held. The destructor joins the thread before closing held sockets and the listener, so
 * serve never uses a closed descriptor.
 */
#include "raw_http_server.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The request head up to its blank line, or what came before the time-out.
std::string read_request_head(int socket) {
    std::string head;
    char buffer[4096];
    // The loop stops at the blank line ending the head, or once 64 KiB have arrived; each wait for
    // data is bounded at 5 seconds.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd ready{socket, POLLIN, 0};
        // A time-out or poll error returns what was read so far, which may be empty.
        if (::poll(&ready, 1, 5000) <= 0)
            break;
        auto count = ::recv(socket, buffer, sizeof buffer, 0);
        // Zero means the peer closed its side; a negative count is a receive error, and both end
        // the read.
        if (count <= 0)
            break;
        head.append(buffer, static_cast<std::size_t>(count));
    }
    return head;
}

// Takes the text between the first two spaces of the request line, e.g. "GET /a?b HTTP/1.1" gives
// "/a?b"; a head with fewer than two spaces gives an empty path.
std::string path_of(std::string const& head) {
    auto start = head.find(' ');
    auto end = head.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return head.substr(start + 1, end - start - 1);
}

} // namespace

raw_http_server::raw_http_server(responder respond) : m_respond(std::move(respond)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, read back with getsockname below.
    address.sin_port = 0;
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 64) != 0)
        throw std::runtime_error("the test server could not listen");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The thread starts only after m_port is set and the listener is ready, so serve and url see a
    // complete object.
    m_thread = std::thread([this] { serve(); });
}

raw_http_server::~raw_http_server() {
    // serve checks the flag once per 50 ms poll round, so the join waits at most that long plus
    // any responder still running.
    m_stopping = true;
    m_thread.join();
    release_held();
    ::close(m_listener);
}

void raw_http_server::hold(int socket) {
    std::lock_guard lock(m_mutex);
    m_held.push_back(socket);
    m_held_changed.notify_all();
}

void raw_http_server::release_held() {
    std::lock_guard lock(m_mutex);
    for (int socket : m_held)
        ::close(socket);
    m_held.clear();
}

// Returns false when 20 seconds pass without reaching count; a count already reached returns at
// once because the predicate is checked first.
bool raw_http_server::wait_for_held(std::size_t count) {
    std::unique_lock lock(m_mutex);
    return m_held_changed.wait_for(lock, std::chrono::seconds(20),
                                   [&] { return m_held.size() >= count; });
}

std::string raw_http_server::url(std::string const& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

bool raw_http_server::send_all(int socket, std::string_view text) {
    while (!text.empty()) {
        // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE that would end
        // the test process.
        auto count = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void raw_http_server::serve() {
    while (!m_stopping) {
        pollfd ready{m_listener, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        auto head = read_request_head(connection);
        m_respond(connection, path_of(head));
        {
            std::lock_guard lock(m_mutex);
            // A held connection belongs to m_held from here on, and only release_held or the
            // destructor closes it.
            if (std::find(m_held.begin(), m_held.end(), connection) != m_held.end())
                continue;
        }
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }
}
