#pragma once

#include <shell/result.hpp>
#include <shell/window.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace shell {

// Null on success, or a rejection carrying one JSON string.
struct command_reply {
    bool rejected = false;
    nlohmann::json value;

    [[nodiscard]] static command_reply success(nlohmann::json value = nullptr) {
        return {false, std::move(value)};
    }
    [[nodiscard]] static command_reply failure(std::string text) { return {true, std::move(text)}; }
    friend bool operator==(command_reply const&, command_reply const&) = default;
};

// Answers a request at most once; the shell keeps a second reference so that it can answer a
// request that its handler declined.
class reply_channel {
  public:
    explicit reply_channel(std::function<void(command_reply)> send) : m_send(std::move(send)) {}
    void answer(command_reply reply);
    [[nodiscard]] bool answered() const { return m_answered; }

  private:
    std::function<void(command_reply)> m_send;
    bool m_answered = false;
};

using command_arguments = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

class command_request {
  public:
    command_request(std::string name, command_arguments arguments, widget_window window,
                    std::shared_ptr<reply_channel> channel)
        : m_name(std::move(name)), m_arguments(std::move(arguments)), m_window(std::move(window)),
          m_channel(std::move(channel)) {}

    [[nodiscard]] std::string const& name() const { return m_name; }
    [[nodiscard]] command_arguments const& arguments() const { return m_arguments; }
    [[nodiscard]] widget_window const& calling_window() const { return m_window; }

    // The argument under key, read with the JSON type the command declares; the errors carry the
    // texts the page is answered with.
    [[nodiscard]] result<bool> read_bool(std::string const& key) const;
    [[nodiscard]] result<double> read_number(std::string const& key) const;

    void resolve(nlohmann::json value = nullptr) {
        m_channel->answer(command_reply::success(std::move(value)));
    }
    void reject(std::string text) { m_channel->answer(command_reply::failure(std::move(text))); }

  private:
    [[nodiscard]] result<nlohmann::json const*> argument(std::string const& key) const;

    std::string m_name;
    command_arguments m_arguments;
    widget_window m_window;
    std::shared_ptr<reply_channel> m_channel;
};

// The application's command handler: true when it recognised (and answered) the request.
using command_handler = std::function<bool(command_request)>;

} // namespace shell
