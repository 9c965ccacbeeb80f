#include "app_core.hpp"

#include <shell/bridge_scripts.hpp>
#include <shell/command_check.hpp>
#include <shell/permissions.hpp>
#include <shell/process.hpp>

#include <fmt/format.h>

namespace shell::detail {

std::vector<std::string> initialization_scripts(app_core const& core) {
    std::vector<std::string> scripts{invoke_channel_script(core.invoke_key)};
    if (core.context.config.app.inject_global_scripts)
        for (auto script : core.context.global_scripts)
            scripts.emplace_back(script);
    return scripts;
}

namespace {

struct parsed_message {
    std::string key;
    std::string name;
    command_arguments arguments;
};

std::optional<parsed_message> parse_message(std::string const& body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto key = json.find("key");
    auto name = json.find("cmd");
    if (key == json.end() || !key->is_string() || name == json.end() || !name->is_string())
        return std::nullopt;
    parsed_message message{key->get<std::string>(), name->get<std::string>(),
                           nlohmann::json::object()};
    if (auto bytes = json.find("bytes"); bytes != json.end()) {
        if (!bytes->is_array())
            return std::nullopt;
        std::vector<std::uint8_t> payload;
        for (auto const& byte : *bytes) {
            if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255)
                return std::nullopt;
            payload.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
        }
        message.arguments = std::move(payload);
    } else if (auto args = json.find("args"); args != json.end()) {
        message.arguments = *args;
    }
    return message;
}

} // namespace

void handle_page_message(app_core& core, std::string const& window_label, page_message message) {
    auto parsed = parse_message(message.body);
    if (!parsed || parsed->key != core.invoke_key) {
        // Not from our invoke channel: another frame or a forged message. No answer at all.
        (void)print_error_line(fmt::format(
            "shell: dropped a command request from {} without the invoke key", message.origin));
        return;
    }
    auto send = message.reply;
    auto channel = std::make_shared<reply_channel>([send](command_reply reply) {
        if (send)
            send(!reply.rejected, std::move(reply.value));
    });
    auto route = route_command(*core.context.authority, parsed->name, window_label, window_label,
                               message.origin);
    switch (route.kind) {
    case route_kind::refused:
        channel->answer(command_reply::failure(route.refusal_text));
        return;
    case route_kind::family_handler:
        // The shell's built-in families serve no page in this program; the channel-data fetch
        // finds no channel.
        channel->answer(command_reply::failure(fmt::format("Command {} not found", parsed->name)));
        return;
    case route_kind::app_handler:
        break;
    }
    std::optional<widget_window> window;
    {
        std::lock_guard lock(core.windows_mutex);
        auto found = core.windows.find(window_label);
        if (found != core.windows.end())
            window.emplace(found->second);
    }
    if (!window)
        return;
    auto name = parsed->name;
    bool handled = core.handler && core.handler(command_request(name, std::move(parsed->arguments),
                                                                *window, channel));
    if (!handled && !channel->answered())
        channel->answer(command_reply::failure(fmt::format("Command {} not found", name)));
}

} // namespace shell::detail
