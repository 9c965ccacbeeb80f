#pragma once

#include <cstdint>
#include <span>

namespace shell {

// An image for a window or tray icon: 8-bit RGBA, rows from top to bottom, not premultiplied.
// The pixels are borrowed, usually from the program's constant data.
struct icon_image {
    std::span<std::uint8_t const> rgba;
    std::uint32_t width;
    std::uint32_t height;
};

} // namespace shell
