#include "utf8.hpp"

#include <shell/utf8_sequence.hpp>

#include <cstddef>
#include <cstdint>

namespace solvane::update {

namespace {

// Length of the well-formed sequence at the start of the text, or of its ill-formed prefix as a
// negative number (at least one byte).
std::ptrdiff_t sequence_length(std::string_view text) {
    auto const [length, valid] =
        shell::utf8_sequence({reinterpret_cast<std::uint8_t const*>(text.data()), text.size()});
    auto const signed_length = static_cast<std::ptrdiff_t>(length);
    return valid ? signed_length : -signed_length;
}

} // namespace

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        auto length = sequence_length(text);
        if (length < 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(length));
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        auto length = sequence_length(text);
        if (length > 0) {
            result.append(text.substr(0, static_cast<std::size_t>(length)));
            text.remove_prefix(static_cast<std::size_t>(length));
        } else {
            result.append("\xef\xbf\xbd");
            text.remove_prefix(static_cast<std::size_t>(-length));
        }
    }
    return result;
}

} // namespace solvane::update
