/*
 * Answers requests for the app's own scheme and builds the WebKit context and view that show its
 * page. new_app_web_context settles where website data is kept and registers the scheme with the
 * desktop pointer as user data; from then on a request goes through on_scheme_request to the raw
 * calls or to an embedded asset. create_app_web_view is called with that context, adds the scripts
 * and settings, and connects the handlers that confine navigation. The desktop pointer is kept
 * without a reference, so it has to outlive the requests and signals that use it.
 */
#include "gtk_shell/web_view.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <libsoup/soup.h>

#include "log/log.h"
#include "shell/assets.h"
#include "shell/bridge_script.h"
#include "shell/log_file_script.h"
#include "gtk_shell/bridge.h"
#include "gtk_shell/caret_rest.h"
#include "gtk_shell/raw_calls.h"
#include "shell/paths.h"

namespace kavo::gtk_shell {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib::shell";

// A null string matches no prefix, so callers pass WebKit's addresses and paths on without a check
// of their own.
bool has_prefix(const char* s, const char* prefix) { return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

void finish(WebKitURISchemeRequest* request, int status, std::string body, const std::string& content_type,
            const std::optional<std::string>& policy) {
    // The GBytes point into this heap string instead of copying it. Its free function deletes the
    // string with the last reference, which may come after this function returns, since WebKit
    // reads the stream on its own time.
    auto* copy = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(copy->data(), copy->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    // The 404 answers pass no policy and go out without the header.
    if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response and the request hold references of their own by now; these calls drop only the
    // ones made here.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
    auto* desktop = static_cast<BridgeDesktop*>(user_data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The path read below leaves out the host, so the whole address is checked first.
    if (!shell::is_app_uri(uri)) {
        finish(request, 404, "", "text/plain", std::nullopt);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Raw calls are matched by prefix ahead of the asset lookup, and receive_raw_call takes over
    // answering the request.
    if (has_prefix(path, shell::RAW_CALL_PATH)) {
        receive_raw_call(desktop, request);
        return;
    }
    auto asset = shell::lookup_asset(shell::embedded_assets(), path ? path : "");
    if (!asset) {
        finish(request, 404, "", "text/plain", std::nullopt);
        return;
    }
    finish(request, 200, std::move(asset->bytes), asset->content_type, asset->content_security_policy);
}

// The view's own answer to a request it cannot serve: nothing but the app.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    // Other decision types, such as those on a response, are left to WebKit's default handling.
    // The cast below holds for these two types only.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // A raw-bytes call's address is no page: a form or a link posting to it
    // is refused here, before it could reach the scheme handler.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && shell::is_app_uri(uri) && !shell::is_raw_call_uri(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Links the user follows to the web open in the browser, never in the app.
    bool user_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                     type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if (user_link && webkit_navigation_action_is_user_gesture(action) &&
        (has_prefix(uri, "https://") || has_prefix(uri, "http://") || has_prefix(uri, "mailto:"))) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
            log::warn(LOG_TARGET, "open in browser: {}", error ? error->message : "unknown error");
            g_clear_error(&error);
        }
    } else {
        log::warn(LOG_TARGET, "navigation refused: {}", uri ? uri : "");
    }
    // Reached after a launch in the browser as well, even a failed one: the view itself stays on
    // its page.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Null tells WebKit that no new view is made, so a page cannot get a second window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Denies each request without asking the user; TRUE marks it as handled, so that no default
// handler runs after it.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

void register_app_scheme(WebKitWebContext* context, BridgeDesktop* desktop) {
    webkit_web_context_register_uri_scheme(context, "kavo", on_scheme_request, desktop, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // WebKit treats a secure scheme much as it does https, for instance when it checks for mixed
    // content.
    webkit_security_manager_register_uri_scheme_as_secure(security, "kavo");
}

// The page names the log in its start-failure line; the program knows where
// it is (XDG_STATE_HOME, the app id, whether a file could be opened at all).
void add_log_file_script(WebKitUserContentManager* content) {
    // The path is written into the script when the view is built, so a page sees the log location
    // as it was then.
    std::string script = shell::log_file_script(log::file_path(), shell::paths::home_dir());
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
}

}  // namespace

WebKitWebContext* new_app_web_context(BridgeDesktop* desktop) {
    WebKitWebsiteDataManager* manager = nullptr;
    auto data = shell::paths::data_dir();
    std::filesystem::path base = data ? *data / "webkit" : std::filesystem::path();
    std::filesystem::path cache = base / "cache";
    // Without a data folder, `base` is empty and `cache` a bare relative path; testing `data`
    // first keeps either from being created. `base` comes before `cache`, which lies inside it.
    if (data && shell::paths::ensure_private_dir(base) && shell::paths::ensure_private_dir(cache)) {
        manager = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                  cache.c_str(), nullptr);
    } else {
        // Nowhere private to keep it: keep nothing rather than share a folder.
        log::warn(LOG_TARGET, "no private folder for the web view's data; nothing of it is kept");
        manager = webkit_website_data_manager_new_ephemeral();
    }
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    // The context keeps its own reference to the manager.
    g_object_unref(manager);
    // All of this is done before the context is handed out, so the first page loaded in a view
    // already finds the scheme registered.
    register_app_scheme(context, desktop);
    load_bridge_extension(context);
    arm_raw_calls(context);
    return context;
}

WebKitWebView* create_app_web_view(BridgeDesktop* desktop, WebKitWebContext* context, bool controlled_by_automation,
                                   bool drawn_without_gl) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string script(shell::bridge_script());
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    // Injected at document start, the script runs before the page's own scripts do, in the top
    // frame only.
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    add_log_file_script(content);

    WebKitSettings* settings = webkit_settings_new();
#ifdef KAVO_DEVELOPMENT
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    // Without a GPU, GL compositing runs on Mesa's software renderer: the page
    // drawn without it holds far less memory (the renderer's buffers and its
    // compiler) and each blink of the caret costs a fraction of the CPU.
    // Where a GPU is, WebKit decides (and WEBKIT_DISABLE_COMPOSITING_MODE).
    if (drawn_without_gl) {
        static bool logged = false;
        // The flag is static, so the line is logged once per process, however many views are
        // created.
        if (!std::exchange(logged, true)) log::info(LOG_TARGET, "no GPU render node: the page is drawn without GL compositing");
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }

    // The context, the content manager and the automation flag can be set only at construction,
    // hence g_object_new with properties rather than setters afterwards.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, "settings", settings,
                                              "is-controlled-by-automation", controlled_by_automation, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    // Released when the view is finalized, with the window.
    g_object_set_data_full(G_OBJECT(view), "kavo-web-context", g_object_ref(context), g_object_unref);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), desktop);
    g_signal_connect(view, "create", G_CALLBACK(on_create), desktop);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), desktop);
    connect_bridge(desktop, view);
    rest_caret_when_idle(view);
    // The view is returned with a floating reference, as new GTK widgets are; the container it is
    // added to takes it over.
    return view;
}

}  // namespace kavo::gtk_shell
