#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

// A stand-in for the desktop's opener, put first on PATH: it writes the number of its arguments
// and each argument on a line of its own into a record file.
class fake_opener {
  public:
    fake_opener();

    // The PATH value under which the stand-in is found.
    [[nodiscard]] std::string path_variable() const;
    [[nodiscard]] std::filesystem::path const& record() const { return m_record; }

    // The record once it is complete, or none when it does not appear in time.
    [[nodiscard]] std::optional<std::string>
    wait_for_record(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  private:
    std::filesystem::path m_folder;
    std::filesystem::path m_record;
};
