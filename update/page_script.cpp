/*
 * Returns the page script. When the bridge has a core, it adds a frozen updater object whose four
 * functions pass their options, an empty object by default, to core.invoke under plugin:updater
 * command names.
 */
#include "update/page_script.hpp"

namespace solvane::update {

std::string_view page_script() {
    return R"js((function () {
  "use strict";
  const host = window.nativeHost;
  if (!host || !host.core) return;
  const invoke = host.core.invoke;
  host.updater = Object.freeze({
    check: (options = {}) => invoke("plugin:updater|check", options),
    download: (options = {}) => invoke("plugin:updater|download", options),
    install: (options = {}) => invoke("plugin:updater|install", options),
    downloadAndInstall: (options = {}) => invoke("plugin:updater|download_and_install", options),
  });
})();
)js";
}

} // namespace solvane::update
