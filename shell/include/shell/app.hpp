#pragma once

#include <shell/backend.hpp>
#include <shell/command.hpp>
#include <shell/context.hpp>
#include <shell/result.hpp>
#include <shell/task_runtime.hpp>
#include <shell/tray_types.hpp>
#include <shell/window.hpp>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace shell {

// The shell's own name: plugins may not take it, and its version query is named after it.
inline constexpr std::string_view shell_name = "shell";

namespace detail {
struct app_core;
}

class app_handle;

class plugin {
  public:
    virtual ~plugin() = default;
    [[nodiscard]] virtual std::string name() const = 0;
    // Reads and checks the plugin's settings while the shell is built; an error fails the build.
    virtual result<void> initialize(app_handle const& app, nlohmann::json const& settings) = 0;
};

struct run_event {
    enum class kind { ready, exit_requested, exit };
    enum kind kind = kind::ready;
    std::optional<int> exit_code;
    bool exit_prevented = false;
    void prevent_exit() { exit_prevented = true; }
};

using run_event_handler = std::function<void(app_handle const&, run_event&)>;
using setup_hook = std::function<result<void>(app_handle const&)>;

// Cloneable, shared handle to the running application; usable from any thread.
class app_handle {
  public:
    explicit app_handle(std::shared_ptr<detail::app_core> core) : m_core(std::move(core)) {}

    // The window whose web views all carry its own label; none once it is gone.
    [[nodiscard]] std::optional<widget_window> get_webview_window(std::string_view label) const;
    // Posts an exit request; when the loop is gone, cleans up and ends the process at once.
    void request_exit(int status) const;
    // Cleans up and starts the same executable again with the same arguments.
    [[noreturn]] void restart_app() const;
    task_handle spawn_detached(std::function<void()> task) const;
    // Removes the tray icons; runs once, from any thread.
    void cleanup_before_exit() const;
    [[nodiscard]] std::vector<std::string> const& start_arguments() const;
    [[nodiscard]] app_context const& context() const;

    template <typename T> void manage(std::shared_ptr<T> state) const {
        store_state(typeid(T), std::move(state));
    }
    template <typename T> [[nodiscard]] std::shared_ptr<T> state() const {
        auto stored = load_state(typeid(T));
        if (!stored.has_value())
            return nullptr;
        return std::any_cast<std::shared_ptr<T>>(stored);
    }

    [[nodiscard]] detail::app_core& core() const { return *m_core; }

  private:
    void store_state(std::type_index type, std::any state) const;
    [[nodiscard]] std::any load_state(std::type_index type) const;

    std::shared_ptr<detail::app_core> m_core;
};

class app {
  public:
    explicit app(std::shared_ptr<detail::app_core> core) : m_core(std::move(core)) {}
    [[nodiscard]] app_handle handle() const { return app_handle(m_core); }
    // Runs the event loop, then the exit event and the clean-up, and ends the process with the
    // loop's status.
    [[noreturn]] void run(run_event_handler handler);
    // The same without ending the process; for tests.
    int run_return(run_event_handler handler);

  private:
    std::shared_ptr<detail::app_core> m_core;
};

class builder {
  public:
    builder();
    builder(builder&&) noexcept;
    builder& operator=(builder&&) noexcept;
    ~builder();

    builder& plugin(std::unique_ptr<shell::plugin> plugin);
    builder& setup(setup_hook hook);
    builder& invoke_handler(command_handler handler);
    // A failure carries the shell error in its debug form.
    result<app> build(app_context context, std::unique_ptr<backend> platform);

  private:
    std::vector<std::unique_ptr<shell::plugin>> m_plugins;
    setup_hook m_setup;
    command_handler m_handler;
};

// Tray and menu primitives.
class tray_icon {
  public:
    tray_icon(std::string id, app_handle app) : m_id(std::move(id)), m_app(std::move(app)) {}
    [[nodiscard]] std::string const& id() const { return m_id; }
    [[nodiscard]] app_handle const& app() const { return m_app; }

  private:
    std::string m_id;
    app_handle m_app;
};

using menu_handler = std::function<void(app_handle const&, menu_event)>;
using icon_event_handler = std::function<void(tray_icon const&, tray_icon_event)>;

result<menu_entry> new_menu_entry(app_handle const& app, std::string id, std::string text,
                                  bool enabled, std::optional<std::string> accelerator);
result<tray_menu> new_tray_menu(app_handle const& app, std::vector<menu_entry> entries);

class tray_builder {
  public:
    // The identifier is the process id and a per-process counter joined by a hyphen.
    tray_builder();
    tray_builder& with_tray_icon(icon_image icon);
    tray_builder& with_tray_menu(tray_menu menu);
    tray_builder& with_menu_handler(menu_handler handler);
    tray_builder& with_icon_event_handler(icon_event_handler handler);
    // Whether the release of the left button opens the menu too (the right button's always does).
    tray_builder& with_menu_on_left_click(bool enabled);
    result<tray_icon> build_tray(app_handle const& app);

  private:
    tray_spec m_spec;
    menu_handler m_menu_handler;
    icon_event_handler m_icon_handler;
};

} // namespace shell
