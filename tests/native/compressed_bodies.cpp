/*
 * Builds gzip and zlib bodies whose inflated size is far larger than their wire size. The text is
 * deflated once, and one filler piece is deflated once and its blocks are appended as many times
 * as needed. The running CRC-32, Adler-32 and length are extended per copy with zlib's combine
 * functions rather than computed over the expanded bytes. `gzip_of` and `zlib_of` wrap the same
 * raw blocks in their own header and trailer, and `chunked` frames any bytes for a chunked
 * transfer.
 */
#include "compressed_bodies.hpp"

#include <fmt/format.h>

#include <zlib.h>

#include <stdexcept>

namespace compressed_bodies {

namespace {

// One mebibyte, so a gibibyte of filler takes 1024 copies of one deflated piece.
constexpr std::uint64_t filler_piece_length = 1 << 20;

// Raw deflate blocks of the bytes that end on a full flush: they refer to nothing before them
// and end on a byte boundary, so copies of them follow one another in one stream.
std::string deflate_piece(std::string_view bytes) {
    // A negative window size gives raw deflate without header or trailer, which the callers add
    // themselves.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib could not start");
    // Room for the worst case plus slack lets one `deflate` call take all the input; the
    // `avail_in` check below catches the case where it did not.
    std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    auto flushed = deflate(&stream, Z_FULL_FLUSH);
    // Cuts the buffer back to the bytes actually written.
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    if (flushed != Z_OK || stream.avail_in != 0)
        throw std::runtime_error("zlib could not deflate");
    return out;
}

// Accumulates the blocks, and the checksums and length of the uncompressed bytes they stand for.
struct deflated {
    std::string blocks;
    uLong crc = crc32(0, nullptr, 0);
    uLong adler = adler32(0, nullptr, 0);
    std::uint64_t length = 0;

    void add(std::string_view bytes, std::string const& piece, std::uint64_t copies = 1) {
        auto const* data = reinterpret_cast<Bytef const*>(bytes.data());
        // Each piece's checksums are taken once. Adler-32 starts from 1, its initial value, and
        // CRC-32 from 0.
        auto piece_crc = crc32(0, data, static_cast<uInt>(bytes.size()));
        auto piece_adler = adler32(1, data, static_cast<uInt>(bytes.size()));
        // With zero copies nothing is added, which happens whenever `filler_length` is under one
        // piece.
        for (std::uint64_t copy = 0; copy < copies; ++copy) {
            blocks += piece;
            crc = crc32_combine(crc, piece_crc, static_cast<z_off_t>(bytes.size()));
            adler = adler32_combine(adler, piece_adler, static_cast<z_off_t>(bytes.size()));
            length += bytes.size();
        }
    }
};

// For a filler of 2.5 MiB: two copies of the 1 MiB piece, then a 0.5 MiB rest deflated on its own.
deflated deflate_with_filler(std::string_view text, char filler, std::uint64_t filler_length) {
    deflated result;
    result.add(text, deflate_piece(text));
    std::string piece(filler_piece_length, filler);
    // The full piece is deflated even when no copy of it is used.
    result.add(piece, deflate_piece(piece), filler_length / filler_piece_length);
    std::string rest(filler_length % filler_piece_length, filler);
    if (!rest.empty())
        result.add(rest, deflate_piece(rest));
    // An empty last block with fixed codes ends the stream.
    result.blocks += std::string("\x03\x00", 2);
    return result;
}

void append_little_endian(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

void append_big_endian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

} // namespace

std::string gzip_of(std::string_view text, char filler, std::uint64_t filler_length) {
    auto body = deflate_with_filler(text, filler, filler_length);
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out += body.blocks;
    append_little_endian(out, static_cast<std::uint32_t>(body.crc));
    // The gzip trailer keeps only the low 32 bits of the length, so a filler past 4 GiB wraps.
    append_little_endian(out, static_cast<std::uint32_t>(body.length & 0xffffffffu));
    return out;
}

std::string zlib_of(std::string_view text, char filler, std::uint64_t filler_length) {
    auto body = deflate_with_filler(text, filler, filler_length);
    std::string out("\x78\x01", 2);
    out += body.blocks;
    // The zlib trailer stores Adler-32 big-endian, unlike gzip's little-endian fields.
    append_big_endian(out, static_cast<std::uint32_t>(body.adler));
    return out;
}

// Each chunk gets a hexadecimal size line; 40000 bytes give chunks of 4000, 4000 and 1c40.
std::string chunked(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        auto piece = bytes.substr(0, 16384);
        out += fmt::format("{:x}\r\n", piece.size());
        out += piece;
        out += "\r\n";
        bytes.remove_prefix(piece.size());
    }
    // The zero-size chunk ends the body, and no trailer fields follow.
    return out + "0\r\n\r\n";
}

} // namespace compressed_bodies
