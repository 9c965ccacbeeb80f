#include "update_check_task.hpp"

#include "update/install/install_update.hpp"
#include "update/update_check.hpp"
#include "update/updater_plugin.hpp"

namespace solvane {

void run_update_check(shell::app_handle app) {
    update::update_check_steps steps;
    steps.get_updater = [&app] { return update::get_updater(app); };
    // Nobody watches the download's progress: the card shows nothing while it runs.
    steps.install_update = [](update::available_update found) {
        return update::install_update(
            found, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    };
    steps.restart_app = [&app] { app.restart_app(); };
    update::run_update_check_steps(steps);
}

} // namespace solvane
