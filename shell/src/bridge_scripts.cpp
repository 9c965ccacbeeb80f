/*
 * Supplies the page-side JavaScript. The first script exposes window.nativeHost.core.invoke on top
 * of the channel. The second defines that channel as a frozen, non-writable window.__shell_ipc
 * that carries the process's invoke key.
 */
#include <shell/bridge_scripts.hpp>

#include <fmt/format.h>

namespace shell {

std::string_view bridge_bundle_script() {
    // An existing nativeHost is left alone. The channel is read once, when this script runs, so it
    // must be defined before then.
    return R"js((function () {
  "use strict";
  if (window.nativeHost) return;
  const channel = window.__shell_ipc;
  function invoke(cmd, args = {}) {
    if (!channel) return Promise.reject("the native bridge is not available");
    return channel.invoke(cmd, args);
  }
  Object.defineProperty(window, "nativeHost", {
    value: { core: Object.freeze({ invoke }) },
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
)js";
}

// Doubled braces are fmt escapes for literal braces, and the one {} receives the key. Binary
// arguments go out as a "bytes" list of numbers and everything else as "args", with undefined
// becoming {}. This matches what handle_page_message parses. A reply is read as JSON with ok and
// value.
std::string invoke_channel_script(std::string_view invoke_key) {
    // WebKit rejects a reply-carrying message with an Error object; the page is promised plain
    // texts, so every failure is turned into one here.
    return fmt::format(R"js((function () {{
  "use strict";
  const key = "{}";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.shell_ipc;
  function textOf(failure) {{
    if (failure && typeof failure === "object" && "message" in failure) return String(failure.message);
    return String(failure);
  }}
  function invoke(cmd, args) {{
    const message = {{ key, cmd }};
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {{
      const view = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message.bytes = Array.from(view);
    }} else {{
      message.args = args === undefined ? {{}} : args;
    }}
    if (!handler) return Promise.reject("the native bridge is not available");
    let sent;
    try {{
      sent = handler.postMessage(JSON.stringify(message));
    }} catch (failure) {{
      return Promise.reject(textOf(failure));
    }}
    return Promise.resolve(sent).then(
      (reply) => {{
        const answer = JSON.parse(reply);
        if (answer.ok) return answer.value;
        throw answer.value;
      }},
      (failure) => {{ throw textOf(failure); }});
  }}
  Object.defineProperty(window, "__shell_ipc", {{
    value: Object.freeze({{ invoke }}),
    configurable: false,
    enumerable: false,
    writable: false,
  }});
}})();
)js",
                       invoke_key);
}

} // namespace shell
