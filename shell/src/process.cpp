#include <shell/process.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace shell {

void exit_process(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

namespace {

// One write is not enough to keep a line whole: a pipe takes at most PIPE_BUF bytes at once, and
// a longer line is written in parts that another thread's line can come between. So each stream
// has a lock that is held for the whole line.
std::mutex& stream_lock(int descriptor) {
    static std::mutex output;
    static std::mutex errors;
    return descriptor == STDOUT_FILENO ? output : errors;
}

result<void> write_line(int descriptor, std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    std::lock_guard lock(stream_lock(descriptor));
    std::size_t written = 0;
    while (written < line.size()) {
        auto count = ::write(descriptor, line.data() + written, line.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // A windowed program usually has no console: a stream that is not there is not an
            // error, the line simply goes nowhere.
            if (errno == EBADF)
                return ok();
            return error(std::string("failed printing to ") +
                         (descriptor == 1 ? "stdout" : "stderr") + ": " + std::strerror(errno));
        }
        written += static_cast<std::size_t>(count);
    }
    return ok();
}

} // namespace

result<void> print_line(std::string_view text) {
    std::fflush(stdout);
    return write_line(STDOUT_FILENO, text);
}

result<void> print_error_line(std::string_view text) {
    return write_line(STDERR_FILENO, text);
}

} // namespace shell
