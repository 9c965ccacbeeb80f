#include <shell/json_text.hpp>

#include <shell/hex_digit.hpp>

#include <fmt/format.h>

#include <optional>

namespace shell {

namespace {

// The code unit of a "\uXXXX" escape starting at position, or none when there is no such escape.
std::optional<unsigned> unicode_escape_at(std::string_view text, std::size_t position) {
    // A full escape is six characters: a backslash, 'u' and four hex digits. A short or non-hex
    // escape yields none and is then copied as an ordinary two-character escape.
    if (position + 6 > text.size() || text[position] != '\\' || text[position + 1] != 'u')
        return std::nullopt;
    unsigned unit = 0;
    for (std::size_t index = position + 2; index < position + 6; ++index) {
        auto const digit = hex_value(text[index]);
        if (!digit)
            return std::nullopt;
        unit = unit << 4 | static_cast<unsigned>(*digit);
    }
    return unit;
}

bool is_high_surrogate(unsigned unit) {
    return unit >= 0xd800 && unit <= 0xdbff;
}

bool is_low_surrogate(unsigned unit) {
    return unit >= 0xdc00 && unit <= 0xdfff;
}

} // namespace

std::string replace_lone_surrogate_escapes(std::string_view json_text) {
    std::string repaired;
    repaired.reserve(json_text.size());
    std::size_t position = 0;
    while (position < json_text.size()) {
        auto const backslash = json_text.find('\\', position);
        // A backslash that is the last character has nothing after it to escape, so it is copied
        // along with the rest.
        if (backslash == std::string_view::npos || backslash + 1 >= json_text.size()) {
            repaired.append(json_text.substr(position));
            break;
        }
        repaired.append(json_text.substr(position, backslash - position));
        auto const unit = unicode_escape_at(json_text, backslash);
        if (!unit) {
            // Any other escape is two characters long; copying both keeps "\\u" from being read
            // as the start of an escape.
            repaired.append(json_text.substr(backslash, 2));
            position = backslash + 2;
            continue;
        }
        if (is_high_surrogate(*unit)) {
            // A high surrogate is valid only when a low surrogate escape follows it directly; the
            // pair is then copied whole.
            auto const next = unicode_escape_at(json_text, backslash + 6);
            if (next && is_low_surrogate(*next)) {
                repaired.append(json_text.substr(backslash, 12));
                position = backslash + 12;
                continue;
            }
        }
        // Reached for a high surrogate without a following low one, or for a low surrogate that no
        // high one consumed just before.
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit))
            repaired.append("\\ufffd");
        else
            repaired.append(json_text.substr(backslash, 6));
        position = backslash + 6;
    }
    return repaired;
}

// The reported offset is the byte position of the first NUL.
result<void> refuse_nul_bytes(std::string_view json_text) {
    auto const position = json_text.find('\0');
    if (position != std::string_view::npos)
        return error(fmt::format("a NUL byte at offset {}", position));
    return ok();
}

// Scalars show their value, and strings show their quoted JSON form. Sequences and maps are named
// only by kind, so large contents never reach a message.
std::string describe_json_value(nlohmann::json const& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.dump());
    case nlohmann::json::value_t::number_float:
        return fmt::format("floating point `{}`", value.dump());
    case nlohmann::json::value_t::string:
        // Replacing bad UTF-8 keeps the writer from throwing on a text it did not make.
        return fmt::format("string {}",
                           value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    case nlohmann::json::value_t::binary:
        return "byte array";
    case nlohmann::json::value_t::discarded:
        // A discarded value falls through to "unknown value".
        break;
    }
    return "unknown value";
}

// For the integer 5 and expected "string", this gives "invalid type: integer `5`, expected
// string".
std::string json_type_mismatch(nlohmann::json const& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected);
}

} // namespace shell
