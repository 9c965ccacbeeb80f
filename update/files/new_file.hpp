#pragma once

#include "update/files/file_descriptor.hpp"

#include <shell/result.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace solvane::update {

// A file this process has just created itself. It is never an existing file or the target of a
// link, and unless `finish` succeeds it is removed again, so no half-written file stays behind.
class new_file {
  public:
    [[nodiscard]] static shell::result<new_file> create(int directory, std::string name);

    new_file(new_file&& other) noexcept;
    new_file& operator=(new_file&&) = delete;
    ~new_file();

    [[nodiscard]] shell::result<void> write(std::span<std::uint8_t const> bytes);
    // Closes the file; a failed close counts as a failed write.
    [[nodiscard]] shell::result<void> finish();

  private:
    new_file(int directory, std::string name, file_descriptor file)
        : m_directory(directory), m_name(std::move(name)), m_file(std::move(file)) {}

    int m_directory;
    std::string m_name;
    file_descriptor m_file;
    bool m_finished = false;
};

} // namespace solvane::update
