#pragma once

#include <shell/result.hpp>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <span>

namespace shell::gtk {

// A pixbuf over its own copy of 8-bit RGBA pixels, rows top to bottom; the caller owns the
// reference. An error when the pixel count does not match the size.
[[nodiscard]] result<GdkPixbuf*> pixbuf_from_rgba(std::span<std::uint8_t const> rgba,
                                                  std::uint32_t width, std::uint32_t height);

} // namespace shell::gtk
