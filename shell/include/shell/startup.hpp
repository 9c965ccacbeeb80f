#pragma once

#include <shell/result.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace shell {

// The shell's start-up hooks, run before the program's entry: a standard stream the process
// was started without gets the null device, before anything else opens a file; the
// user-interface thread is the calling one (named "main"), the running executable's canonical
// path is resolved and stored, and the command line is kept.
void run_startup_hooks(int argc, char** argv);
// The second half alone, for test programs whose main thread is not the user-interface thread.
void record_executable_and_arguments(int argc, char** argv);

[[nodiscard]] result<std::filesystem::path> current_executable();
[[nodiscard]] std::vector<std::string> const& process_arguments();

} // namespace shell
