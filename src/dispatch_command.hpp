#pragma once

#include <shell/command.hpp>

namespace solvane {

// The native end of the page's five window commands. True when the name was one of them (the
// request is then answered); false leaves the answer to the shell.
bool dispatch_command(shell::command_request request);
bool dispatch_command_once(shell::command_request request);

} // namespace solvane
