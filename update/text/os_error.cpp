#include "update/text/os_error.hpp"

#include <fmt/format.h>

#include <system_error>

namespace solvane::update {

shell::error os_error(int code) {
    // The category's message, unlike strerror, is safe to ask for from several threads.
    return shell::error(
        fmt::format("{} (os error {})", std::generic_category().message(code), code));
}

} // namespace solvane::update
