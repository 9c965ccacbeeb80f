/*
 * Converts logical sizes and positions to physical pixels by multiplying by a scale factor and
 * rounding to the nearest integer, saturating at the target type's limits. It also picks the
 * monitor that holds the desktop origin.
 */
#include <shell/geometry.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace shell {

namespace {

// NaN compares false with 0, so it becomes the minimum, as does negative infinity. Example: 1.5 ×
// 2.5 = 3.75 rounds to 4, and -3.0 as uint32 clamps to 0.
template <typename T> T rounded(double value) {
    auto nearest = std::round(value);
    if (!std::isfinite(nearest))
        return nearest > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    nearest = std::clamp(nearest, static_cast<double>(std::numeric_limits<T>::min()),
                         static_cast<double>(std::numeric_limits<T>::max()));
    return static_cast<T>(nearest);
}

} // namespace

physical_size to_physical(logical_size size, double scale_factor) {
    return {rounded<std::uint32_t>(size.width * scale_factor),
            rounded<std::uint32_t>(size.height * scale_factor)};
}

physical_position to_physical(logical_position position, double scale_factor) {
    return {rounded<std::int32_t>(position.x * scale_factor),
            rounded<std::int32_t>(position.y * scale_factor)};
}

// The first monitor whose rectangle contains the point (0,0) wins. The sums are taken in 64 bits
// so that x + width cannot overflow. A monitor at x -1920 with width 1920 ends at 0, so it does
// not contain the origin. The system primary is used only when its index is in range.
std::optional<std::size_t> desktop_origin_monitor(std::vector<physical_rect> const& monitors,
                                                  std::optional<std::size_t> system_primary) {
    for (std::size_t index = 0; index < monitors.size(); ++index) {
        auto const& [position, size] = monitors[index];
        if (position.x <= 0 && position.y <= 0 &&
            static_cast<std::int64_t>(position.x) + size.width > 0 &&
            static_cast<std::int64_t>(position.y) + size.height > 0)
            return index;
    }
    if (system_primary && *system_primary < monitors.size())
        return system_primary;
    return std::nullopt;
}

} // namespace shell
