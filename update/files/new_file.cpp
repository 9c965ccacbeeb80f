/*
 * Creates a file through a directory descriptor, fills it and removes it on destruction unless
 * finish has closed it. O_EXCL and O_NOFOLLOW make create fail with the system's error when the
 * name exists or is a link, and write retries after signals and short writes until every byte is
 * taken.
 */
#include "update/files/new_file.hpp"

#include "update/text/os_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace solvane::update {

shell::result<new_file> new_file::create(int directory, std::string name) {
    int descriptor = ::openat(directory, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return os_error(errno);
    return new_file(directory, std::move(name), file_descriptor(descriptor));
}

new_file::new_file(new_file&& other) noexcept
    : m_directory(other.m_directory), m_name(std::move(other.m_name)),
      m_file(std::move(other.m_file)), m_finished(other.m_finished) {
    other.m_finished = true;
}

new_file::~new_file() {
    if (!m_finished) {
        m_file = file_descriptor();
        ::unlinkat(m_directory, m_name.c_str(), 0);
    }
}

shell::result<void> new_file::write(std::span<std::uint8_t const> bytes) {
    while (!bytes.empty()) {
        auto count = ::write(m_file.get(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return shell::ok();
}

shell::result<void> new_file::finish() {
    // The descriptor is released before close, so a failed close leaves m_finished false and the
    // destructor still unlinks the name.
    if (::close(m_file.release()) != 0)
        return os_error(errno);
    m_finished = true;
    return shell::ok();
}

} // namespace solvane::update
