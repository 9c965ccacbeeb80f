#pragma once

#include <shell/result.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

namespace solvane::update {

// Bytes that arrive piece by piece and are kept as one block, without a second copy at any time:
// a vector that grows holds its old and its new block at once, up to twice the bytes. Where the
// system can, the block is a mapping that the kernel enlarges or moves without copying.
class growing_buffer {
  public:
    growing_buffer() = default;
    growing_buffer(growing_buffer&& other) noexcept;
    growing_buffer& operator=(growing_buffer&& other) noexcept;
    growing_buffer(growing_buffer const&) = delete;
    growing_buffer& operator=(growing_buffer const&) = delete;
    ~growing_buffer();

    // Keeps the bytes after those already held. When there is no room for them, nothing changes
    // and the error is the system's text for the missing memory.
    [[nodiscard]] shell::result<void> append(std::span<std::uint8_t const> bytes);

    [[nodiscard]] std::uint8_t const* data() const { return m_data; }
    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }
    [[nodiscard]] std::uint8_t const* begin() const { return m_data; }
    [[nodiscard]] std::uint8_t const* end() const { return m_data + m_size; }
    operator std::span<std::uint8_t const>() const { return {m_data, m_size}; }

  private:
    // The platform's half, in a source file of its own: a block of at least the new capacity
    // that holds the old block's bytes, or none with the old block untouched; and its release.
    struct block {
        std::uint8_t* data;
        std::size_t capacity;
    };
    [[nodiscard]] static block resize_block(block old, std::size_t needed) noexcept;
    static void release_block(block old) noexcept;

    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace solvane::update
