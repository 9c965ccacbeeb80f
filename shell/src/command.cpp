/*
 * Implements the reply channel's one-shot answer and the typed reads of a command's JSON
 * arguments. Both reads share one lookup, which fails with a text naming the key and the command.
 */
#include <shell/command.hpp>

#include <shell/json_text.hpp>

#include <fmt/format.h>

namespace shell {

// Only the first answer is sent and later ones are dropped. The channel counts as answered even
// when it has no sender.
void reply_channel::answer(command_reply reply) {
    if (m_answered)
        return;
    m_answered = true;
    if (m_send)
        m_send(std::move(reply));
}

result<nlohmann::json const*> command_request::argument(std::string const& key) const {
    auto prefix = fmt::format("invalid args `{}` for command `{}`: ", key, m_name);
    // A bytes payload has no keys, so every keyed read of one fails.
    if (std::holds_alternative<std::vector<std::uint8_t>>(m_arguments))
        return error(fmt::format(
            "{}command {} expected a value for key {} but the IPC call used a bytes payload",
            prefix, m_name, key));
    auto const& object = std::get<nlohmann::json>(m_arguments);
    if (!object.is_object() || !object.contains(key))
        return error(fmt::format("{}command {} missing required key {}", prefix, m_name, key));
    // The pointer refers into the request's arguments and stays valid only while the request
    // lives.
    return &object.at(key);
}

result<bool> command_request::read_bool(std::string const& key) const {
    auto const* value = TRY(argument(key));
    if (!value->is_boolean())
        return error(fmt::format("invalid args `{}` for command `{}`: {}", key, m_name,
                                 json_type_mismatch(*value, "a boolean")));
    return value->get<bool>();
}

result<double> command_request::read_number(std::string const& key) const {
    auto const* value = TRY(argument(key));
    if (!value->is_number())
        return error(fmt::format("invalid args `{}` for command `{}`: {}", key, m_name,
                                 json_type_mismatch(*value, "f64")));
    // Any JSON number is accepted, integers included, and is read as a double.
    return value->get<double>();
}

} // namespace shell
