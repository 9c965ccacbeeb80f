#pragma once

#include <shell/backend.hpp>

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace shell::gtk {

// The scheme and host the embedded page is served under; the same at every start, so the page's
// local storage is found again.
inline constexpr char const* asset_scheme = "solvane";
inline constexpr char const* asset_origin = "solvane://localhost";

// The address of a window's start page: an asset path under the fixed origin, or a full URL.
[[nodiscard]] std::string start_page_uri(page_reference const& page);

// A web context of the window's own, with persistent data under the identifier's folders and the
// asset scheme served from setup.serve_asset. The caller owns the reference.
[[nodiscard]] WebKitWebContext* create_web_context(webview_setup const& setup);

// The page's scripts, injected at document start into the top frame, and the invoke message
// handler that expects a reply. The caller owns the reference.
[[nodiscard]] WebKitUserContentManager* create_content_manager(webview_setup const& setup);

// The name the invoke channel posts to.
inline constexpr char const* message_handler_name = "shell_ipc";

// The answer function for one page message: it sends `{"ok": ..., "value": ...}` as JSON text,
// from any thread, at most once. Unanswered, the reply is released without an answer once the
// last copy of the function is gone.
[[nodiscard]] std::function<void(bool success, nlohmann::json value)>
make_reply_function(WebKitScriptMessageReply* reply, JSCValue* message);

// The message's body as text: a string as it is, anything else in its JavaScript text form.
[[nodiscard]] std::string message_text(JSCValue* message);

} // namespace shell::gtk
