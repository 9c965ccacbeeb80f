#include <shell/system_open.hpp>

#include <cstring>
#include <spawn.h>
#include <string>

extern char** environ;

namespace shell {

result<void> system_open(std::string const& file, std::string const& parameters) {
    // The desktop's opener has no way to hand parameters to whatever it starts.
    (void)parameters;
    // A file named like an option would be read as one by the opener.
    if (file.empty() || file.front() == '-')
        return error("cannot open `" + file + "`: not a file path");
    // The opener would look for a relative name in the current folder, which is not ours.
    if (file.front() != '/')
        return error("cannot open `" + file + "`: not an absolute path");
    // Started directly, never through a shell, so no text in the path can change the command.
    std::string program = "xdg-open";
    std::string argument = file;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    int status = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ);
    if (status != 0)
        return error(std::string(std::strerror(status)) + " (os error " + std::to_string(status) +
                     ")");
    return ok();
}

} // namespace shell
