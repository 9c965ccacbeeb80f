#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// The source tree, for tests that compare against files in it.
[[nodiscard]] std::filesystem::path source_dir();

// The folder of the font files the build embeds beside the page's own files.
[[nodiscard]] std::filesystem::path page_font_dir();

// Reads a whole file as bytes; a missing file fails the calling test.
[[nodiscard]] std::string read_file(std::filesystem::path const& path);

} // namespace test_support
