/*
 * Parses the text inside IPv6 brackets into eight 16-bit pieces, and writes pieces back in
 * shortest form. parse_ipv6 moves a pointer through the text, fills pieces left to right and
 * records where "::" stood. At the end, the pieces read after "::" are moved to the tail of the
 * array. serialize_ipv6 asks compressed_piece_index which zero run to write as "::".
 */
#include "update/url/url_ipv6.hpp"

#include "update/url/url_code_points.hpp"
#include "update/url/url_errors.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

namespace solvane::update {

namespace {

using url_code_points::is_ascii_digit;
using url_code_points::is_ascii_hex_digit;

// Only called after a digit check has accepted the code point, so any letter here is a to f in
// either case.
int hex_digit_value(char32_t code_point) {
    if (is_ascii_digit(code_point))
        return static_cast<int>(code_point - '0');
    return static_cast<int>(url_code_points::ascii_lowercase(code_point) - 'a' + 10);
}

// Index of the first of the longest run of zero pieces, when that run is longer than one.
std::optional<std::size_t> compressed_piece_index(ipv6_address const& address) {
    std::optional<std::size_t> longest_index;
    // Because the best size starts at 1, a lone zero piece is never compressed. Because only a
    // strictly longer run replaces the best, the first of equally long runs wins.
    std::size_t longest_size = 1;
    std::optional<std::size_t> found_index;
    std::size_t found_size = 0;
    for (std::size_t index = 0; index < address.size(); ++index) {
        if (address[index] != 0) {
            if (found_size > longest_size) {
                longest_index = found_index;
                longest_size = found_size;
            }
            found_index.reset();
            found_size = 0;
        } else {
            if (!found_index)
                found_index = index;
            ++found_size;
        }
    }
    // A zero run that reaches the last piece is only closed here.
    if (found_size > longest_size)
        return found_index;
    return longest_index;
}

} // namespace

shell::result<ipv6_address> parse_ipv6(std::u32string_view text) {
    // One past the last Unicode code point, so at() can mark the end of the text without matching
    // any real code point.
    constexpr char32_t end = 0x110000;
    ipv6_address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    auto at = [&](std::size_t index) { return index < text.size() ? text[index] : end; };
    auto failure = [] { return shell::error(url_errors::invalid_ipv6); };

    // A leading "::" leaves piece 0 zero and sets compress to 1. A single leading ':' is refused.
    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':')
            return failure();
        pointer += 2;
        compress = ++piece_index;
    }
    while (at(pointer) != end) {
        if (piece_index == 8)
            return failure();
        // After a piece, its own ':' has already been consumed, so a ':' here is the second of
        // "::". One piece is skipped and left zero, and compress marks where the later pieces
        // start. A second "::" is refused.
        if (at(pointer) == ':') {
            if (compress)
                return failure();
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        unsigned int value = 0;
        std::size_t length = 0;
        // A piece takes at most four hex digits. A fifth digit is left in place and is refused by
        // the checks below.
        while (length < 4 && is_ascii_hex_digit(at(pointer))) {
            value = value * 0x10 + static_cast<unsigned int>(hex_digit_value(at(pointer)));
            ++pointer;
            ++length;
        }
        // A '.' means the digits just read began an embedded IPv4 address. The pointer goes back
        // over them so they are read again as decimal bytes.
        if (at(pointer) == '.') {
            if (length == 0)
                return failure();
            pointer -= length;
            // The IPv4 part needs two free pieces, so it may start at piece 6 at the latest.
            if (piece_index > 6)
                return failure();
            int numbers_seen = 0;
            while (at(pointer) != end) {
                std::optional<unsigned int> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return failure();
                }
                if (!is_ascii_digit(at(pointer)))
                    return failure();
                while (is_ascii_digit(at(pointer))) {
                    auto number = static_cast<unsigned int>(at(pointer) - '0');
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return failure();
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255)
                        return failure();
                    ++pointer;
                }
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return failure();
            break;
        }
        if (at(pointer) == ':') {
            ++pointer;
            // A single trailing ':' is refused. A trailing "::" passes, because its second colon
            // is handled at the top of the loop.
            if (at(pointer) == end)
                return failure();
        } else if (at(pointer) != end) {
            return failure();
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // The pieces after "::" are swapped to the end, last first. For "1::2", piece 0 is 1,
        // compress is 2 and the 2 lands in piece 2. One swap then moves it to piece 7, giving
        // 1,0,0,0,0,0,0,2.
        auto swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return failure();
    }
    return address;
}

std::string serialize_ipv6(ipv6_address const& address) {
    std::string output;
    auto compress = compressed_piece_index(address);
    // Set once "::" or ":" has been written for the compressed run, so that the run's zeros are
    // skipped. The first non-zero piece clears it.
    bool ignore_zero = false;
    for (std::size_t index = 0; index < address.size(); ++index) {
        if (ignore_zero && address[index] == 0)
            continue;
        ignore_zero = false;
        if (compress == index) {
            // At index 0 both colons are written. Elsewhere the previous piece already wrote its
            // trailing ':'. So 1,0,0,0,0,0,0,2 becomes "1::2", and 1 followed by seven zeros
            // becomes "1::".
            output += index == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        output += fmt::format("{:x}", address[index]);
        if (index != 7)
            output.push_back(':');
    }
    return output;
}

} // namespace solvane::update
