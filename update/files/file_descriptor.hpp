/*
 * A move-only owner of one POSIX descriptor, where -1 means none. The descriptor is closed once,
 * by whichever object ends up holding it.
 */
#pragma once

namespace solvane::update {

// Owns one open descriptor and closes it when dropped.
class file_descriptor {
  public:
    file_descriptor() = default;
    explicit file_descriptor(int descriptor) : m_descriptor(descriptor) {}
    file_descriptor(file_descriptor&& other) noexcept : m_descriptor(other.release()) {}
    file_descriptor& operator=(file_descriptor&& other) noexcept;
    file_descriptor(file_descriptor const&) = delete;
    file_descriptor& operator=(file_descriptor const&) = delete;
    ~file_descriptor();

    [[nodiscard]] int get() const { return m_descriptor; }
    [[nodiscard]] bool is_open() const { return m_descriptor >= 0; }
    // Gives up ownership: it returns the descriptor and leaves -1 behind, so the caller must close
    // what it gets.
    [[nodiscard]] int release();

  private:
    int m_descriptor = -1;
};

} // namespace solvane::update
