#include "update_check_task.hpp"

#include "update/update_check.hpp"
#include "update/updater_plugin.hpp"

namespace solvane {

void run_update_check(shell::app_handle app) {
    update::update_check_steps steps;
    steps.get_updater = [&app] { return update::get_updater(app); };
    // FIXME: Download, verify and start the installer once the install step is wired in.
    steps.install_update = [](update::available_update) -> shell::result<void> {
        return shell::error("installing updates is not available in this build");
    };
    steps.restart_app = [&app] { app.restart_app(); };
    update::run_update_check_steps(steps);
}

} // namespace solvane
