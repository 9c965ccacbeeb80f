#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Bodies in the gzip and zlib formats that inflate far beyond their size on the wire, as a
// hostile server sends them: the text, then as many copies of one filler byte as asked for. A
// gibibyte of filler takes about a megabyte and is deflated only once, in a piece of a mebibyte.
namespace compressed_bodies {

[[nodiscard]] std::string gzip_of(std::string_view text, char filler = ' ',
                                  std::uint64_t filler_length = 0);
// The form the "deflate" coding names.
[[nodiscard]] std::string zlib_of(std::string_view text, char filler = ' ',
                                  std::uint64_t filler_length = 0);

// The bytes in chunked framing, in chunks of at most 16 KiB, with the last chunk and no trailer.
[[nodiscard]] std::string chunked(std::string_view bytes);

} // namespace compressed_bodies
