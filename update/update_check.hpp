#pragma once

#include "update/installer/available_update.hpp"
#include "update/query_update.hpp"
#include "update/update_client.hpp"

#include <shell/result.hpp>

#include <functional>
#include <optional>

namespace solvane::update {

// The operations one user-requested check goes through; the application fills in its own.
struct update_check_steps {
    std::function<shell::result<update_client>()> get_updater;
    std::function<shell::result<std::optional<available_update>>(update_client const&)>
        query_update = solvane::update::query_update;
    std::function<shell::result<void>(available_update)> install_update;
    // Ends the program and starts it again; does not return.
    std::function<void()> restart_app;
};

// Builds the client, asks for a newer release and installs it, writing one console line per
// outcome. A line that cannot be written for any reason but a missing stream is a broken
// invariant, which ends this check only.
void run_update_check_steps(update_check_steps const& steps);

} // namespace solvane::update
