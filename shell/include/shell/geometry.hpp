#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// Device-independent pixels, as the page and the program's own logic think of them.
struct logical_size {
    double width = 0;
    double height = 0;
    friend bool operator==(logical_size const&, logical_size const&) = default;
};

struct logical_position {
    double x = 0;
    double y = 0;
    friend bool operator==(logical_position const&, logical_position const&) = default;
};

// Device pixels, as windows and monitors report themselves.
struct physical_size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(physical_size const&, physical_size const&) = default;
};

struct physical_position {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(physical_position const&, physical_position const&) = default;
};

struct physical_rect {
    physical_position position;
    physical_size size;
    friend bool operator==(physical_rect const&, physical_rect const&) = default;
};

struct monitor_info {
    std::optional<std::string> name;
    physical_size size;
    physical_position position;
    physical_rect work_area;
    double scale_factor = 1.0;
};

// Logical to device pixels for one window: to the nearest whole pixel.
[[nodiscard]] physical_size to_physical(logical_size size, double scale_factor);
[[nodiscard]] physical_position to_physical(logical_position position, double scale_factor);

// Which of the monitors (their rectangles on the desktop) is the primary one: the first that
// holds the desktop's origin (0, 0), or, when none does, the one the system calls primary.
[[nodiscard]] std::optional<std::size_t>
desktop_origin_monitor(std::vector<physical_rect> const& monitors,
                       std::optional<std::size_t> system_primary);

} // namespace shell
