// The block where no mapping can be moved without copying: the C heap, whose realloc may still
// grow a block in place.
#include "update/http/growing_buffer.hpp"

#include <cstdlib>

namespace solvane::update {

growing_buffer::block growing_buffer::resize_block(block old, std::size_t needed) noexcept {
    void* grown = std::realloc(old.data, needed);
    if (!grown)
        return {nullptr, 0};
    return {static_cast<std::uint8_t*>(grown), needed};
}

void growing_buffer::release_block(block old) noexcept {
    std::free(old.data);
}

} // namespace solvane::update
