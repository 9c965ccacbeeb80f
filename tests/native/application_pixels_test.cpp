/*
 * Checks the conversions between logical, application and device pixels for the GTK shell. Sizes
 * are rounded to whole application pixels and kept between one and the 32767-device-pixel limit
 * divided by the scale. Positions are rounded and keep their sign, and application values scale
 * back to device pixels. Each case is a table row or a single expectation, so a new edge case is
 * one more line.
 */
#include <shell/gtk/application_pixels.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace {

using shell::gtk::application_point;
using shell::gtk::application_size;

// One table case: a logical width and height, the GTK scale, and the whole application size
// expected back.
struct size_row {
    double width;
    double height;
    int scale;
    application_size expected;
};

// The rows trace the bounds: 0.4 and 0.6 both give 1 and NaN gives 1, so no length drops below
// one. At scale 2 the cap is 32767 / 2 = 16383.5, cut to 16383, and at scale 3 it is 32767 / 3 =
// 10922.33, cut to 10922.
TEST(application_pixels, logical_sizes_become_whole_application_pixels) {
    size_row const rows[] = {
        {350, 420, 1, {350, 420}},
        {350, 420, 2, {350, 420}},
        {320, 200, 2, {320, 200}},
        // 350.4 logical is 700.8 -> 701 device pixels, which is 350.5 at scale two: GTK can only
        // take whole application pixels, so the nearest one.
        {350.4, 300, 2, {351, 300}},
        {350.4, 300, 1, {350, 300}},
        {0.4, 0.6, 1, {1, 1}},
        {0, -20, 1, {1, 1}},
        {std::numeric_limits<double>::quiet_NaN(), 10, 1, {1, 10}},
        {std::numeric_limits<double>::infinity(), 10, 1, {32767, 10}},
        // X wraps lengths past 16 bits: the largest window it holds, in device pixels.
        {350, 32767, 1, {350, 32767}},
        {350, 32768, 1, {350, 32767}},
        {350, 70000, 1, {350, 32767}},
        {350, 1e6, 1, {350, 32767}},
        {1e6, 1e300, 1, {32767, 32767}},
        {350, 1e6, 2, {350, 16383}},
        {350, 16383, 2, {350, 16383}},
        {350, 16384, 2, {350, 16383}},
        {350, 1e6, 3, {350, 10922}},
        // A scale below one is no GTK scale; it counts as one.
        {350, 420, 0, {350, 420}},
    };
    for (auto const& row : rows) {
        // Names the failing row, since EXPECT_EQ alone would not say which size and scale gave the
        // mismatch.
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << " at " << row.scale);
        EXPECT_EQ(shell::gtk::to_application_size({row.width, row.height}, row.scale),
                  row.expected);
    }
}

TEST(application_pixels, logical_positions_keep_their_sign) {
    EXPECT_EQ(shell::gtk::to_application_point({1550, 20}, 1), (application_point{1550, 20}));
    EXPECT_EQ(shell::gtk::to_application_point({1550, 20}, 2), (application_point{1550, 20}));
    EXPECT_EQ(shell::gtk::to_application_point({722.8, 20}, 1), (application_point{723, 20}));
    // -15.5 becomes -16, so halves round away from zero, and a negative position is never clamped
    // the way a size is.
    EXPECT_EQ(shell::gtk::to_application_point({-15.5, 0}, 1), (application_point{-16, 0}));
}

TEST(application_pixels, application_pixels_scale_back_to_device_pixels) {
    EXPECT_EQ(shell::gtk::to_device_size({350, 420}, 2), (shell::physical_size{700, 840}));
    EXPECT_EQ(shell::gtk::to_device_size({350, 420}, 1), (shell::physical_size{350, 420}));
    // A negative application width becomes 0 device pixels, while a position keeps its sign.
    EXPECT_EQ(shell::gtk::to_device_size({-5, 10}, 1), (shell::physical_size{0, 10}));
    EXPECT_EQ(shell::gtk::to_device_position({-10, 20}, 2), (shell::physical_position{-20, 40}));
    // Doubling the largest int would overflow, so the device position saturates at the largest
    // int32 value.
    EXPECT_EQ(shell::gtk::to_device_position({std::numeric_limits<int>::max(), 0}, 2),
              (shell::physical_position{std::numeric_limits<std::int32_t>::max(), 0}));
}

} // namespace
