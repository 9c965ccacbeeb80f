#include <shell/debug_text.hpp>

#include <fmt/format.h>

namespace shell {

std::string debug_quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    for (char const character : text) {
        switch (character) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\0':
            quoted += "\\0";
            break;
        default:
            if (static_cast<unsigned char>(character) < 0x20 || character == '\x7f')
                quoted += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(character));
            else
                quoted.push_back(character);
        }
    }
    quoted.push_back('"');
    return quoted;
}

} // namespace shell
