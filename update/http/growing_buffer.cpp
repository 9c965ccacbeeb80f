/*
 * Keeps appended bytes in one block from resize_block, whose platform source decides between heap
 * and mapping. Moves hand the block over and leave the source empty. append checks for overflow,
 * grows by doubling when full, then copies the bytes in after those held.
 */
#include "update/http/growing_buffer.hpp"

#include "update/text/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace solvane::update {

growing_buffer::growing_buffer(growing_buffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

growing_buffer& growing_buffer::operator=(growing_buffer&& other) noexcept {
    if (this != &other) {
        release_block({m_data, m_capacity});
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

growing_buffer::~growing_buffer() {
    release_block({m_data, m_capacity});
}

shell::result<void> growing_buffer::append(std::span<std::uint8_t const> bytes) {
    if (bytes.empty())
        return shell::ok();
    // m_size plus bytes.size() would wrap past the largest size_t; refusing here keeps needed
    // exact.
    if (bytes.size() > std::numeric_limits<std::size_t>::max() - m_size)
        return os_error(ENOMEM);
    auto needed = m_size + bytes.size();
    if (needed > m_capacity) {
        // Doubling keeps the number of moves small; room that is never written to costs
        // address space, not memory, where the block is a mapping.
        auto wanted = m_capacity > std::numeric_limits<std::size_t>::max() / 2
                          ? needed
                          : std::max(needed, m_capacity * 2);
        auto grown = resize_block({m_data, m_capacity}, wanted);
        // When the doubled size cannot be had, a second try asks only for what is needed: with 2
        // MiB held and 1 MiB arriving, 4 MiB is tried first, then 3 MiB.
        if (!grown.data && wanted > needed)
            grown = resize_block({m_data, m_capacity}, needed);
        if (!grown.data)
            return os_error(ENOMEM);
        m_data = grown.data;
        m_capacity = grown.capacity;
    }
    std::memcpy(m_data + m_size, bytes.data(), bytes.size());
    m_size = needed;
    return shell::ok();
}

} // namespace solvane::update
