#pragma once

#include <shell/result.hpp>

namespace solvane::update {

// "<message> (os error <code>)", the form in which file and folder failures reach the user.
[[nodiscard]] shell::error os_error(int code);

} // namespace solvane::update
