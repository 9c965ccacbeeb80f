#include <shell/gtk/application_pixels.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace shell::gtk {

namespace {

// GTK keeps window geometry in int; far smaller than that, X11 itself stops at 16 bits.
constexpr double largest_coordinate = 1 << 20;
// X carries a window's width and height in 16 bits and wraps larger ones, which puts a huge
// window far off the screen; the largest size it can hold is this many device pixels.
constexpr int largest_device_length = 32767;

int nearest_application_pixel(double device_pixels, int scale_factor) {
    auto const scale = std::max(scale_factor, 1);
    auto const application = std::round(device_pixels / scale);
    if (std::isnan(application))
        return 0;
    return static_cast<int>(std::clamp(application, -largest_coordinate, largest_coordinate));
}

} // namespace

application_size to_application_size(logical_size size, int scale_factor) {
    auto const scale = std::max(scale_factor, 1);
    auto const device = to_physical(size, scale);
    auto const largest = largest_device_length / scale;
    return {std::clamp(nearest_application_pixel(device.width, scale), 1, largest),
            std::clamp(nearest_application_pixel(device.height, scale), 1, largest)};
}

application_point to_application_point(logical_position position, int scale_factor) {
    auto const device = to_physical(position, std::max(scale_factor, 1));
    return {nearest_application_pixel(device.x, scale_factor),
            nearest_application_pixel(device.y, scale_factor)};
}

physical_size to_device_size(application_size size, int scale_factor) {
    auto const scale = static_cast<std::int64_t>(std::max(scale_factor, 1));
    auto const device = [scale](int length) {
        return static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(length * scale, 0, std::numeric_limits<std::uint32_t>::max()));
    };
    return {device(size.width), device(size.height)};
}

physical_position to_device_position(application_point point, int scale_factor) {
    auto const scale = static_cast<std::int64_t>(std::max(scale_factor, 1));
    auto const device = [scale](int coordinate) {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(coordinate * scale, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
    };
    return {device(point.x), device(point.y)};
}

} // namespace shell::gtk
