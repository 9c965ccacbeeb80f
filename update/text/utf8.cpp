/*
 * Walks UTF-8 text one sequence at a time, using the shell's sequence reader to tell a well-formed
 * sequence from an ill-formed prefix. The checking, replacing and decoding functions share this
 * helper, so all three split a text at the same points. Encoding runs the other way and picks the
 * byte count from the code point's range.
 */
#include "update/text/utf8.hpp"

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
    // The sign carries the validity, so callers need one value; the length is at least one either
    // way, which keeps every loop below moving forward.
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
    // An empty text counts as valid.
    return true;
}

std::string replace_invalid_utf8(std::string_view text) {
    std::string result;
    // Valid input copies byte for byte, so its size is the usual final size.
    result.reserve(text.size());
    while (!text.empty()) {
        auto length = sequence_length(text);
        if (length > 0) {
            result.append(text.substr(0, static_cast<std::size_t>(length)));
            text.remove_prefix(static_cast<std::size_t>(length));
        } else {
            // One replacement per ill-formed prefix, however many bytes that prefix spans.
            result.append("\xef\xbf\xbd");
            text.remove_prefix(static_cast<std::size_t>(-length));
        }
    }
    return result;
}

std::u32string decode_utf8(std::string_view text) {
    std::u32string result;
    // A text never holds more code points than bytes, so this is an upper bound.
    result.reserve(text.size());
    while (!text.empty()) {
        auto length = sequence_length(text);
        if (length < 0) {
            result.push_back(U'\ufffd');
            text.remove_prefix(static_cast<std::size_t>(-length));
            continue;
        }
        auto sequence = reinterpret_cast<std::uint8_t const*>(text.data());
        auto code_point = shell::utf8_code_point({sequence, static_cast<std::size_t>(length)});
        result.push_back(code_point);
        text.remove_prefix(static_cast<std::size_t>(length));
    }
    return result;
}

// The code point is not range-checked here. For example, U+20AC takes the three-byte branch and
// gives E2 82 AC.
void append_utf8(std::string& output, char32_t code_point) {
    auto put = [&output](unsigned int byte) { output.push_back(static_cast<char>(byte)); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xc0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        put(0xe0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3f));
        put(0x80 | (code_point & 0x3f));
    } else {
        put(0xf0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3f));
        put(0x80 | ((code_point >> 6) & 0x3f));
        put(0x80 | (code_point & 0x3f));
    }
}

} // namespace solvane::update
