#pragma once

#include <shell/result.hpp>

#include <string_view>

namespace shell {

// Ends the process at once after writing out buffered output; destructors of static objects do
// not run, so threads that are still working cannot trip over them.
[[noreturn]] void exit_process(int status);

// Write one whole line (the line feed is added) under the stream's own lock, so that lines from
// concurrent tasks never interleave. A stream the process does not have drops the line
// without an error.
result<void> print_line(std::string_view text);
result<void> print_error_line(std::string_view text);

} // namespace shell
