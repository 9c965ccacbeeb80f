/*
 * Registers the updater component with the shell. Its initialize step reads and checks the raw
 * settings once and stores them as managed state. Later, get_updater rebuilds a client from that
 * raw JSON and the running application's identity.
 */
#include "update/updater_plugin.hpp"

#include <shell/startup.hpp>

namespace solvane::update {

namespace {

class updater_plugin final : public shell::plugin {
  public:
    std::string name() const override { return std::string(updater_plugin_name); }

    shell::result<void> initialize(shell::app_handle const& app,
                                   nlohmann::json const& raw) override {
        auto settings = TRY(read_updater_settings(raw));
        // A failure here stops initialize, so no state is managed for bad settings.
        TRY(check_updater_settings(settings));
        app.manage(std::make_shared<updater_state>(updater_state{raw, std::move(settings)}));
        return shell::ok();
    }
};

} // namespace

std::unique_ptr<shell::plugin> make_updater_plugin() {
    return std::make_unique<updater_plugin>();
}

shell::result<update_client> get_updater(shell::app_handle const& app) {
    auto state = app.state<updater_state>();
    // Missing state means initialize never ran or failed, so no check can go ahead.
    if (!state)
        shell::broken_invariant("the update component was not initialised");
    updater_inputs inputs;
    inputs.settings = state->raw_settings;
    inputs.product_name = app.context().package.name;
    inputs.current_version_text = app.context().package.version;
    inputs.start_arguments = app.start_arguments();
    // A failure is not reported here. Its text travels in the inputs and becomes the error only
    // after the settings and version are checked.
    auto executable = shell::current_executable();
    if (executable.is_error())
        inputs.executable_path_error = executable.get_error().text();
    else
        inputs.executable_path = executable.value();
    // The handle is captured by copy, so the clean-up can run after this function returns.
    inputs.cleanup_before_exit = [app] { app.cleanup_before_exit(); };
    return build_update_client(inputs);
}

} // namespace solvane::update
