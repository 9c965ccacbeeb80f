/*
 * Runs one update check as a fixed chain: build the client, query, install, restart. Each step's
 * result gates the next, and every failure prints one line and stops the chain.
 */
#include "update/update_check.hpp"

#include <shell/fatal.hpp>
#include <shell/process.hpp>

#include <fmt/format.h>

namespace solvane::update {

namespace {

// Printing is expected to succeed, so a failed write ends the check through broken_invariant
// rather than being passed on.
void write_line(shell::result<void> written) {
    if (written.is_error())
        shell::broken_invariant(written.get_error().text());
}

} // namespace

void run_update_check_steps(update_check_steps const& steps) {
    auto client = steps.get_updater();
    if (client.is_error()) {
        write_line(shell::print_error_line(
            fmt::format("Failed to initialize updater: {}", client.get_error().text())));
        return;
    }
    auto found = steps.query_update(client.value());
    if (found.is_error()) {
        write_line(shell::print_error_line(
            fmt::format("Failed to check for updates: {}", found.get_error().text())));
        return;
    }
    // An empty optional means no newer release was found.
    if (!found.value()) {
        write_line(shell::print_line("Solvane is already up to date."));
        return;
    }
    auto& update = *found.value();
    write_line(shell::print_line(fmt::format("Installing Solvane update {} from {}",
                                             update.release_version_text, update.download_url)));
    // The update is moved into the installer, so it must not be read after this line.
    auto installed = steps.install_update(std::move(update));
    if (installed.is_error()) {
        write_line(shell::print_error_line(
            fmt::format("Failed to install update: {}", installed.get_error().text())));
        return;
    }
    // Restart is reached only after a successful install.
    steps.restart_app();
}

} // namespace solvane::update
