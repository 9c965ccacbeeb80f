#include "update_check_task.hpp"

namespace solvane {

// FIXME: Ask the update server once the update client is wired in.
void run_update_check(shell::app_handle) {}

} // namespace solvane
