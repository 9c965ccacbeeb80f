#include "web_view.hpp"

#include "gtk_event_loop.hpp"

#include <shell/gtk/web_origin.hpp>

#include <filesystem>
#include <memory>

namespace shell::gtk {

namespace {

// The serving function outlives any one request and, held by the context, the window too.
void serve_request(WebKitURISchemeRequest* request, gpointer data) {
    auto const& serve = *static_cast<std::function<served_asset(std::string const&)>*>(data);
    auto const path = request_path_of_uri(webkit_uri_scheme_request_get_uri(request));
    auto asset = serve(path);
    auto* bytes = g_bytes_new(asset.body.data(), asset.body.size());
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(asset.status), nullptr);
    if (!asset.content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
        // The content type alone reaches the loader, not the page: a fetch of the page's own
        // files would see no Content-Type header and an untyped blob.
        auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_replace(headers, "Content-Type", asset.content_type.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

std::optional<std::filesystem::path> data_folder(webview_setup const& setup) {
    if (setup.data_directory && !setup.data_directory->empty())
        return std::filesystem::path(*setup.data_directory);
    auto const* user_data = g_get_user_data_dir();
    if (setup.identifier.empty() || user_data == nullptr || *user_data == '\0')
        return std::nullopt;
    return std::filesystem::path(user_data) / setup.identifier;
}

std::optional<std::filesystem::path> cache_folder(webview_setup const& setup) {
    auto const* user_cache = g_get_user_cache_dir();
    if (setup.identifier.empty() || user_cache == nullptr || *user_cache == '\0')
        return std::nullopt;
    return std::filesystem::path(user_cache) / setup.identifier;
}

// Reply and the script context it belongs to; both are GTK-thread objects, so the last owner
// lets go of them there.
struct pending_reply {
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
    bool answered = false;

    ~pending_reply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
};

void answer(pending_reply& pending, bool success, nlohmann::json const& value) {
    if (pending.answered)
        return;
    pending.answered = true;
    nlohmann::json envelope{{"ok", success}, {"value", value}};
    auto const text = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto* reply_value = jsc_value_new_string(pending.context, text.c_str());
    webkit_script_message_reply_return_value(pending.reply, reply_value);
    g_object_unref(reply_value);
}

} // namespace

std::string start_page_uri(page_reference const& page) {
    if (page.kind == page_reference::kind::external)
        return page.value;
    auto path = std::string_view(page.value);
    while (path.starts_with('/'))
        path.remove_prefix(1);
    return std::string(asset_origin) + "/" + std::string(path);
}

WebKitWebContext* create_web_context(webview_setup const& setup) {
    WebKitWebsiteDataManager* manager = nullptr;
    auto const data = data_folder(setup);
    auto const cache = cache_folder(setup);
    if (data) {
        auto const cache_path = cache ? cache->string() : (*data / "cache").string();
        manager =
            webkit_website_data_manager_new("base-data-directory", data->c_str(),
                                            "base-cache-directory", cache_path.c_str(), nullptr);
    }
    auto* context = manager != nullptr ? webkit_web_context_new_with_website_data_manager(manager)
                                       : webkit_web_context_new();
    if (manager != nullptr)
        g_object_unref(manager);

    auto* security = webkit_web_context_get_security_manager(context);
    // A secure, CORS-enabled scheme: the page gets a secure context with a tuple origin, so its
    // local storage and its fetches of its own files work as under https.
    webkit_security_manager_register_uri_scheme_as_secure(security, asset_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, asset_scheme);
    webkit_web_context_register_uri_scheme(
        context, asset_scheme, serve_request,
        new std::function<served_asset(std::string const&)>(setup.serve_asset), [](gpointer data) {
            delete static_cast<std::function<served_asset(std::string const&)>*>(data);
        });
    return context;
}

WebKitUserContentManager* create_content_manager(webview_setup const& setup) {
    auto* manager = webkit_user_content_manager_new();
    // The invoke key and the bridge go to the embedded pages only, never to a document of
    // another origin that reaches the top frame.
    auto const own_pages = std::string(asset_origin) + "/*";
    char const* const allowed[] = {own_pages.c_str(), nullptr};
    for (auto const& source : setup.initialization_scripts) {
        auto* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, message_handler_name, nullptr);
    return manager;
}

std::function<void(bool success, nlohmann::json value)>
make_reply_function(WebKitScriptMessageReply* reply, JSCValue* message) {
    auto* raw = new pending_reply{webkit_script_message_reply_ref(reply),
                                  JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
    // A command handler may keep its request and answer from a worker thread; the reply is
    // always sent, and released, on the GTK thread.
    std::shared_ptr<pending_reply> pending(
        raw, [](pending_reply* held) { run_on_gtk_thread([held] { delete held; }); });
    return [pending](bool success, nlohmann::json value) {
        run_on_gtk_thread(
            [pending, success, value = std::move(value)] { answer(*pending, success, value); });
    };
}

std::string message_text(JSCValue* message) {
    // As bytes with their length: a C string would end at a NUL inside the message, and what
    // came before it could read as a whole request.
    auto* bytes = jsc_value_to_string_as_bytes(message);
    if (bytes == nullptr)
        return {};
    gsize length = 0;
    auto const* data = static_cast<char const*>(g_bytes_get_data(bytes, &length));
    std::string body = data != nullptr ? std::string(data, length) : std::string();
    g_bytes_unref(bytes);
    return body;
}

} // namespace shell::gtk
