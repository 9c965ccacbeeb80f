/*
 * Splits an archive entry name into relative parts. It refuses a name that is empty, begins with a
 * separator, begins with a drive letter and a colon, or has a ".." part anywhere.
 */
#include "update/files/archive_entry_path.hpp"

#include <fmt/format.h>

namespace solvane::update {

namespace {

bool is_separator(char character) {
    return character == '/' || character == '\\';
}

bool is_ascii_letter(char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

shell::error outside_folder(std::string_view name) {
    return shell::error(
        fmt::format("archive entry `{}` would be written outside the update folder", name));
}

} // namespace

shell::result<archive_entry_path> read_archive_entry_path(std::string_view name) {
    if (name.empty())
        return shell::error("archive entry without a name");
    if (is_separator(name.front()))
        return outside_folder(name);
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':')
        return outside_folder(name);

    archive_entry_path path;
    path.is_folder = is_separator(name.back());
    std::size_t start = 0;
    // The loop runs up to start == size, so a trailing separator yields one last empty part. For
    // example, "a//./b/" gives the parts a and b, and its last slash sets is_folder.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        auto part = name.substr(start, end - start);
        if (part == "..")
            return outside_folder(name);
        if (!part.empty() && part != ".")
            path.parts.emplace_back(part);
        start = end + 1;
    }
    // "." alone leaves nothing and is refused. "./" is a folder with no parts, and its caller
    // creates nothing for it.
    if (path.parts.empty() && !path.is_folder)
        return outside_folder(name);
    return path;
}

} // namespace solvane::update
