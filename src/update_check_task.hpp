#pragma once

#include <shell/app.hpp>

namespace solvane {

// The update check the user asks for from the tray; runs as a detached task on a worker thread.
void run_update_check(shell::app_handle app);

} // namespace solvane
