/*
 * Checks shell::desktop_origin_monitor, which picks a monitor index from a list of physical
 * rectangles and an optional index reported by the system. Each row is traced with SCOPED_TRACE so
 * that a failing case names itself.
 */
#include <shell/geometry.hpp>

#include <gtest/gtest.h>

namespace {

TEST(geometry, the_primary_monitor_is_the_one_at_the_desktop_origin) {
    using rects = std::vector<shell::physical_rect>;
    shell::physical_rect const left{{0, 0}, {1366, 768}};
    shell::physical_rect const right{{1366, 0}, {1920, 1080}};
    shell::physical_rect const above{{0, -1080}, {1920, 1080}};
    // Starts at (-960,-540) and spans 1920x1080, so (0,0) lies strictly inside it.
    shell::physical_rect const around{{-960, -540}, {1920, 1080}};
    // Zero width and height: it holds no point, not even the origin it starts at.
    shell::physical_rect const empty{{0, 0}, {0, 0}};
    struct row {
        char const* description;
        rects monitors;
        std::optional<std::size_t> system_primary;
        std::optional<std::size_t> expected;
    };
    // The rows show the order of choice. A monitor whose rectangle holds (0,0) wins over the
    // system's index. With none there, a valid system index is taken. An index past the end, such
    // as 3 for one monitor, or no index at all, gives nothing.
    row const rows[] = {
        {"one monitor", {left}, 0, 0},
        {"the system's primary on the right", {right, left}, 0, 1},
        {"the system's primary at the origin", {left, right}, 0, 0},
        {"no system primary", {right, left}, std::nullopt, 1},
        // A monitor that ends at the origin does not hold it.
        {"one above the origin", {above, right}, 1, 1},
        {"one that holds the origin inside", {right, around}, 0, 1},
        {"none at the origin", {right}, 0, 0},
        {"none at the origin and no primary", {right}, std::nullopt, std::nullopt},
        {"a primary index out of range", {right}, 3, std::nullopt},
        {"a monitor of no size", {empty, right}, 1, 1},
        {"no monitors", {}, std::nullopt, std::nullopt},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(shell::desktop_origin_monitor(row.monitors, row.system_primary), row.expected);
    }
}

} // namespace
