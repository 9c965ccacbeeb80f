/*
 * Closing and hand-off for file_descriptor: a moved-from or released object holds -1 and closes
 * nothing.
 */
#include "update/files/file_descriptor.hpp"

#include <unistd.h>

namespace solvane::update {

file_descriptor& file_descriptor::operator=(file_descriptor&& other) noexcept {
    // The self-check keeps a self-move from closing the very descriptor it would keep.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = other.release();
    }
    return *this;
}

file_descriptor::~file_descriptor() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

int file_descriptor::release() {
    int descriptor = m_descriptor;
    m_descriptor = -1;
    return descriptor;
}

} // namespace solvane::update
