/*
 * Splits a text into line views over the caller's buffer, which must outlive the returned views.
 */
#include "update/text/text_lines.hpp"

namespace solvane::update {

std::vector<std::string_view> split_text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The carriage return goes only when a line feed ended the line, so "a\r\nb\r" yields "a"
        // and "b\r".
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

} // namespace solvane::update
