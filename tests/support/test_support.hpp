#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// The source tree, for tests that compare against files in it.
[[nodiscard]] std::filesystem::path source_dir();

// Reads a whole file as bytes; a missing file fails the calling test.
[[nodiscard]] std::string read_file(std::filesystem::path const& path);

} // namespace test_support
