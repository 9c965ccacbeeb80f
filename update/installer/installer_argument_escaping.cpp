/*
 * Quotes one argument for two command lines. For an NSIS installer, backslash runs that come
 * before a quote or before the closing quote are doubled. For the LAUNCHAPPARGS value given to
 * msiexec, quotes are doubled. Both first pass the text through replace_invalid_utf8.
 */
#include "update/installer/installer_argument_escaping.hpp"

#include "update/text/utf8.hpp"

namespace solvane::update {

std::string escape_nsis_argument(std::string_view raw_argument) {
    auto argument = replace_invalid_utf8(raw_argument);
    // Empty text is quoted too, giving "", so that it still stands as one argument.
    bool enclosed = argument.empty() || argument.find_first_of(" \t/") != std::string::npos;
    std::string escaped;
    if (enclosed)
        escaped.push_back('"');
    std::size_t backslashes = 0;
    for (char character : argument) {
        if (character == '\\') {
            ++backslashes;
        } else {
            if (character == '"')
                escaped.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        escaped.push_back(character);
    }
    if (enclosed) {
        escaped.append(backslashes, '\\');
        escaped.push_back('"');
    }
    return escaped;
}

std::string escape_msi_property_argument(std::string_view raw_argument) {
    auto argument = replace_invalid_utf8(raw_argument);
    if (argument.empty())
        return R"("""")";
    if (argument.find_first_of(" \"") == std::string::npos)
        return argument;
    std::string quoted;
    for (char character : argument) {
        if (character == '"')
            quoted.append(R"("""")");
        else
            quoted.push_back(character);
    }
    auto equals = quoted.find('=');
    if (quoted.starts_with('-') && equals != std::string::npos)
        return quoted.substr(0, equals + 1) + R"("")" + quoted.substr(equals + 1) + R"("")";
    return R"("")" + quoted + R"("")";
}

} // namespace solvane::update
