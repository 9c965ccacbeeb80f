#include <shell/standard_streams.hpp>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace shell {

namespace {

bool is_closed(int descriptor) {
    return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

} // namespace

void open_missing_standard_streams() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (!is_closed(descriptor))
            continue;
        // The lowest free number is taken, which is this one while the ones below it are open;
        // the copy covers any other case. Children started later inherit it, as a stream.
        int opened = ::open("/dev/null", O_RDWR);
        if (opened < 0 || opened == descriptor)
            continue;
        ::dup2(opened, descriptor);
        ::close(opened);
    }
}

} // namespace shell
