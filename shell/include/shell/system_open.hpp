#pragma once

#include <shell/result.hpp>

#include <string>

namespace shell {

// Hands the file to the system to be opened as if the user had opened it, with the parameter
// text for the program that opens it. On Windows that is the shell's "open" verb with the
// parameters. On other systems the file goes to the desktop's default handler, which takes no
// parameters, so there they are not passed on. Success means the request was handed over, not
// that anything started.
[[nodiscard]] result<void> system_open(std::string const& file, std::string const& parameters);

} // namespace shell
