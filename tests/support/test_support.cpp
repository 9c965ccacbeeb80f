#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test_support {

std::filesystem::path source_dir() {
    if (auto* dir = std::getenv("SOLVANE_SOURCE_DIR"))
        return dir;
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

std::filesystem::path page_font_dir() {
    return SOLVANE_PAGE_FONT_DIR;
}

std::string read_file(std::filesystem::path const& path) {
    std::ifstream stream(path, std::ios::binary);
    EXPECT_TRUE(stream.good()) << "cannot open " << path;
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

} // namespace test_support
