/*
 * Turns a message posted by a page into a call of the application's command handler.
 * handle_page_message parses the JSON body, and it drops unreadable messages and those with a
 * wrong invoke key with only a diagnostic line. It then routes the command through the permission
 * authority and looks the window up by label. Finally it calls the handler with a reply channel
 * that wraps the message's reply callback. initialization_scripts supplies the page scripts that
 * set up the channel these messages arrive through.
 */
#include "app_core.hpp"

#include <shell/bridge_scripts.hpp>
#include <shell/command_check.hpp>
#include <shell/json_text.hpp>
#include <shell/permissions.hpp>
#include <shell/process.hpp>

#include <fmt/format.h>

#include <variant>

namespace shell::detail {

std::vector<std::string> initialization_scripts(app_core const& core) {
    // The channel script goes first. A script that reads window.__shell_ipc when it runs, as the
    // bridge bundle does, finds it only if this one has already run.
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

// Why a message is not a command request of ours, for the diagnostic line; no answer goes back.
struct unreadable_message {
    std::string reason;
};

result<nlohmann::json> read_body(std::string const& body) {
    // NUL bytes are refused and lone surrogate escapes are rewritten before parsing. A parse
    // failure becomes an error carrying the parser's own text.
    TRY(refuse_nul_bytes(body));
    try {
        return nlohmann::json::parse(replace_lone_surrogate_escapes(body));
    } catch (nlohmann::json::exception const& failure) {
        return error(failure.what());
    }
}

std::variant<parsed_message, unreadable_message> parse_message(std::string const& body) {
    auto read = read_body(body);
    if (read.is_error())
        return unreadable_message{
            fmt::format("whose body is not JSON text ({})", read.get_error().text())};
    auto const json = read.release_value();
    if (!json.is_object())
        return unreadable_message{"whose body is not a JSON object"};
    auto key = json.find("key");
    if (key == json.end() || !key->is_string())
        return unreadable_message{"without the invoke key"};
    auto name = json.find("cmd");
    if (name == json.end() || !name->is_string())
        return unreadable_message{"without a command name"};
    parsed_message message{key->get<std::string>(), name->get<std::string>(),
                           nlohmann::json::object()};
    // A "bytes" list takes precedence over "args", and with neither the arguments stay an empty
    // object. Every element must be an unsigned integer up to 255, so [1, 256] or [-1] drops the
    // whole message.
    if (auto bytes = json.find("bytes"); bytes != json.end()) {
        if (!bytes->is_array())
            return unreadable_message{"whose bytes are not a list"};
        std::vector<std::uint8_t> payload;
        for (auto const& byte : *bytes) {
            if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255)
                return unreadable_message{"whose bytes are not all numbers from 0 to 255"};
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
    auto read = parse_message(message.body);
    if (auto const* unreadable = std::get_if<unreadable_message>(&read)) {
        (void)print_error_line(fmt::format("shell: dropped a command request from {} {}",
                                           message.origin, unreadable->reason));
        return;
    }
    auto& parsed = std::get<parsed_message>(read);
    if (!invoke_key_matches(core.invoke_key, parsed.key)) {
        // Not from our invoke channel: another frame or a forged message. No answer at all.
        (void)print_error_line(fmt::format(
            "shell: dropped a command request from {} with a wrong invoke key", message.origin));
        return;
    }
    auto send = message.reply;
    // The channel turns a reply into the page's (ok, value) pair. Without a reply callback the
    // answers are discarded, and the channel itself sends only its first answer.
    auto channel = std::make_shared<reply_channel>([send](command_reply reply) {
        if (send)
            send(!reply.rejected, std::move(reply.value));
    });
    // The window label is passed as both the window label and the webview label.
    auto route = route_command(*core.context.authority, parsed.name, window_label, window_label,
                               message.origin, core.platform->page_origin());
    switch (route.kind) {
    case route_kind::refused:
        channel->answer(command_reply::failure(route.refusal_text));
        return;
    case route_kind::family_handler:
        // The shell's built-in families serve no page in this program; the channel-data fetch
        // finds no channel.
        channel->answer(command_reply::failure(fmt::format("Command {} not found", parsed.name)));
        return;
    case route_kind::app_handler:
        break;
    }
    std::optional<widget_window> window;
    {
        // A window handle is built from the slot under the lock, so the handler later runs without
        // holding windows_mutex.
        std::lock_guard lock(core.windows_mutex);
        auto found = core.windows.find(window_label);
        if (found != core.windows.end())
            window.emplace(found->second);
    }
    // If the window has closed meanwhile, the page gets no answer at all.
    if (!window)
        return;
    // The name is kept aside for the fallback text, because the arguments are moved into the
    // request.
    auto name = parsed.name;
    bool handled = core.handler && core.handler(command_request(name, std::move(parsed.arguments),
                                                                *window, channel));
    // When there is no handler or it returns false, "not found" is sent only if nothing has
    // answered yet. A handler that answers and then returns false is not answered twice.
    if (!handled && !channel->answered())
        channel->answer(command_reply::failure(fmt::format("Command {} not found", name)));
}

} // namespace shell::detail
