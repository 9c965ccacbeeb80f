// The Linux block: an anonymous mapping, enlarged with mremap, which moves the pages themselves
// when the mapping cannot grow where it is.
#include "update/http/growing_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <limits>

namespace solvane::update {

namespace {

std::size_t page_size() {
    static std::size_t const size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

growing_buffer::block growing_buffer::resize_block(block old, std::size_t needed) noexcept {
    auto page = page_size();
    if (needed > std::numeric_limits<std::size_t>::max() - (page - 1))
        return {nullptr, 0};
    auto capacity = (needed + page - 1) / page * page;
    void* grown = old.data ? ::mremap(old.data, old.capacity, capacity, MREMAP_MAYMOVE)
                           : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED)
        return {nullptr, 0};
    return {static_cast<std::uint8_t*>(grown), capacity};
}

void growing_buffer::release_block(block old) noexcept {
    if (old.data)
        ::munmap(old.data, old.capacity);
}

} // namespace solvane::update
