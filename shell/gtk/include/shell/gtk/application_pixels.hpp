#pragma once

#include <shell/geometry.hpp>

namespace shell::gtk {

// GTK 3 sizes and places windows in its own application pixels: device pixels divided by the
// window's integer scale factor. Logical pixels go to device pixels first (to the nearest whole
// pixel, as everywhere in the shell) and from there to the nearest application pixel.
struct application_size {
    int width = 0;
    int height = 0;
    friend bool operator==(application_size const&, application_size const&) = default;
};

struct application_point {
    int x = 0;
    int y = 0;
    friend bool operator==(application_point const&, application_point const&) = default;
};

// GTK cannot make a window smaller than one pixel, so sizes are kept at one at least; nor can X
// hold one larger than 32767 device pixels, so sizes stop there (16383 at scale two).
[[nodiscard]] application_size to_application_size(logical_size size, int scale_factor);
[[nodiscard]] application_point to_application_point(logical_position position, int scale_factor);

[[nodiscard]] physical_size to_device_size(application_size size, int scale_factor);
[[nodiscard]] physical_position to_device_position(application_point point, int scale_factor);

} // namespace shell::gtk
