/*
 * Checks an RGBA buffer against its stated size and wraps a copy of it in a GdkPixbuf, or returns
 * an error.
 */
#include "icon_pixbuf.hpp"

#include <fmt/format.h>

#include <limits>

namespace shell::gtk {

result<GdkPixbuf*> pixbuf_from_rgba(std::span<std::uint8_t const> rgba, std::uint32_t width,
                                    std::uint32_t height) {
    // The row stride is width * 4 as an int, so each side is capped at INT_MAX / 4.
    constexpr std::uint64_t largest_side = std::numeric_limits<int>::max() / 4;
    if (width == 0 || height == 0 || width > largest_side || height > largest_side)
        return error(fmt::format("an icon of {} x {} pixels cannot be shown", width, height));
    // Computed in 64 bits so that width * height * 4 cannot wrap around.
    auto const expected = std::uint64_t{width} * height * 4;
    if (rgba.size() != expected)
        return error(fmt::format("an icon of {} x {} pixels needs {} bytes of RGBA, not {}", width,
                                 height, expected, rgba.size()));
    auto* bytes = g_bytes_new(rgba.data(), rgba.size());
    auto* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                  static_cast<int>(height), static_cast<int>(width * 4));
    // The pixbuf keeps its own reference to the copied bytes, so dropping ours leaves them alive.
    g_bytes_unref(bytes);
    return pixbuf;
}

} // namespace shell::gtk
