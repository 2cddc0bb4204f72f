/*
 * Carries calls from the page to the command table and takes the answers back. JSON calls arrive
 * in on_script_message and raw bodies in dispatch_raw; both build an Invocation whose reply knows
 * its own way back, then go through run_invocation. Answers and channel messages are posted to the
 * main queue, so the code that produces them never touches WebKit itself. Those bound for the page
 * also carry the page generation read when the call came in, which ties them to the page that
 * asked.
 */
#include "shell/gtk/bridge.h"

#include <fmt/format.h>

#include "logging/log.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/web_view.h"
#ifdef KAVO_TEST_COMMANDS
#include "shell/gtk/test_commands.h"
#endif

namespace kavo::shell {

namespace {

constexpr const char* kTarget = "kavo_lib::shell::bridge";

// A view that may be gone by the time an answer is ready.
struct ViewRef {
    explicit ViewRef(WebKitWebView* view) { g_weak_ref_init(&ref, view); }
    ~ViewRef() { g_weak_ref_clear(&ref); }
    // GObject keeps track of a GWeakRef by its address, so a copied one would be unknown to it.
    // Sharing goes through shared_ptr instead.
    ViewRef(const ViewRef&) = delete;
    ViewRef& operator=(const ViewRef&) = delete;
    GWeakRef ref;
};

void deliver_later(GtkDesktop* desktop, std::shared_ptr<ViewRef> view, std::uint64_t generation, std::string message) {
    main_queue().post([desktop, view = std::move(view), generation, message = std::move(message)] {
        // g_weak_ref_get answers a strong reference or null, so the view cannot vanish during
        // deliver; the unref below gives that reference back. With the view gone, the message is
        // dropped silently.
        auto* live = static_cast<WebKitWebView*>(g_weak_ref_get(&view->ref));
        if (!live) return;
        desktop->deliver(live, generation, message);
        g_object_unref(live);
    });
}

// Settles one page call by its id. Call 7 resolved with the text null is sent as
// {"kind":"answer","id":7,"ok":true,"value":null}.
class PageReply final : public ReplySlot {
public:
    PageReply(GtkDesktop* desktop, std::shared_ptr<ViewRef> view, std::uint64_t generation, std::int64_t id)
        : desktop_(desktop), view_(std::move(view)), generation_(generation), id_(id) {}
    void resolve(std::string json_text) override { send(true, json_text); }
    void reject(ordered_json value) override { send(false, to_json_text(value)); }

private:
    // `value_json` is pasted into the message unescaped, so it must already be valid JSON text;
    // reject serialises its value first for that reason.
    void send(bool ok, const std::string& value_json) {
        deliver_later(desktop_, view_, generation_,
                      fmt::format(R"({{"kind":"answer","id":{},"ok":{},"value":{}}})", id_, ok ? "true" : "false",
                                  value_json));
    }
    GtkDesktop* desktop_;
    std::shared_ptr<ViewRef> view_;
    std::uint64_t generation_;
    std::int64_t id_;
};

// Streams messages to the page under the id taken from the channel's descriptor, not the id of the
// call. It keeps no state between sends, so it can be used repeatedly.
class PageChannel final : public Channel {
public:
    PageChannel(GtkDesktop* desktop, std::shared_ptr<ViewRef> view, std::uint64_t generation, std::int64_t id)
        : desktop_(desktop), view_(std::move(view)), generation_(generation), id_(id) {}
    void send(const ordered_json& message) override {
        deliver_later(desktop_, view_, generation_,
                      fmt::format(R"({{"kind":"channel","id":{},"message":{}}})", id_, to_json_text(message)));
    }

private:
    GtkDesktop* desktop_;
    std::shared_ptr<ViewRef> view_;
    std::uint64_t generation_;
    std::int64_t id_;
};

// The answer to a raw-bytes call is the HTTP response of its request.
class SchemeReply final : public ReplySlot {
public:
    explicit SchemeReply(WebKitURISchemeRequest* request)
        : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    ~SchemeReply() override {
        // The task runs after this object is gone, so it captures the bare pointer and not `this`.
        // Posting puts the final unref on the main queue, wherever the last owner lets go.
        auto* request = request_;
        main_queue().post([request] { g_object_unref(request); });
    }
    void resolve(std::string json_text) override { finish(200, std::move(json_text)); }
    void reject(ordered_json value) override { finish(400, to_json_text(value)); }

private:
    void finish(int status, std::string body) {
        // The task gets a reference of its own, because this reply may be destroyed before the
        // queue reaches it.
        auto* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request_));
        main_queue().post([request, status, body = std::move(body)]() mutable {
            // The body moves to the heap so GBytes can use it without copying. The free function
            // deletes it when the last holder of the bytes lets go, which may be after this task
            // has returned.
            auto* copy = new std::string(std::move(body));
            GBytes* bytes = g_bytes_new_with_free_func(copy->data(), copy->size(),
                                                       [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
            GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
            WebKitURISchemeResponse* response =
                webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
            webkit_uri_scheme_response_set_status(response, status, nullptr);
            webkit_uri_scheme_response_set_content_type(response, "application/json");
            webkit_uri_scheme_request_finish_with_response(request, response);
            g_object_unref(response);
            g_object_unref(stream);
            g_bytes_unref(bytes);
            g_object_unref(request);
        });
    }
    WebKitURISchemeRequest* request_;
};

void run_invocation(GtkDesktop* desktop, Invocation invocation) {
#ifdef KAVO_TEST_COMMANDS
    if (auto ms = take_call_delay(invocation.name)) {
        struct Held {
            GtkDesktop* desktop;
            Invocation invocation;
        };
        // The timer callback takes a single pointer, so desktop and invocation travel together in
        // a heap object; the unique_ptr in the callback frees it once the call has been run.
        g_timeout_add_once(
            *ms,
            [](gpointer data) {
                std::unique_ptr<Held> held(static_cast<Held*>(data));
                run_invocation(held->desktop, std::move(held->invocation));
            },
            new Held{desktop, std::move(invocation)});
        return;
    }
#endif
    // A false answer is taken as "no such command" and rejected here, so the caller is not left
    // waiting.
    if (!desktop->commands().dispatch(invocation, desktop, desktop->states()))
        invocation.reply->reject(command_not_found_text(invocation.name));
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user_data) {
    auto* desktop = static_cast<GtkDesktop*>(user_data);
    WebKitWebView* view = desktop->main_view();
    // Only the app's own page reaches the program.
    if (!view || !is_app_uri(webkit_web_view_get_uri(view))) {
        log::warn(kTarget, "bridge call refused: the page is not the app's");
        return;
    }
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Anything but a string is dropped without a log line or an answer, as there is no id to
    // answer to.
    if (!jsc_value_is_string(value)) return;
    g_autofree char* text = jsc_value_to_string(value);
    // Parsing with exceptions off turns bad text into a discarded value, which the is_object test
    // below catches.
    ordered_json message = ordered_json::parse(text, nullptr, false);
    // The object test must come first: indexing another kind of value by key would throw. On an
    // object, a missing "id" reads as null and fails the integer test.
    if (!message.is_object() || !message["id"].is_number_integer()) {
        log::warn(kTarget, "bridge call refused: malformed message");
        return;
    }
    auto ref = std::make_shared<ViewRef>(view);
    // Read now, not when the answer is ready: by then the view may show another page, and the old
    // id would mean nothing there.
    const auto generation = desktop->page_generation();
    const std::int64_t id = message["id"].get<std::int64_t>();
    if (!message["cmd"].is_string() || !message["args"].is_string()) {
        // The call has an id, so its promise can still be settled.
        PageReply(desktop, ref, generation, id).reject("invalid bridge call: no command name or arguments");
        return;
    }
    Invocation invocation;
    invocation.name = message["cmd"].get<std::string>();
    invocation.reply = std::make_shared<Reply>(invocation.name, std::make_shared<PageReply>(desktop, ref, generation, id));
    // The arguments are JSON text inside the JSON message, hence this second parse. An "args" of
    // "{\"n\":1}" becomes an object with n = 1.
    ordered_json args = ordered_json::parse(message["args"].get<std::string>(), nullptr, false);
    if (args.is_discarded()) {
        invocation.reply->reject(fmt::format("invalid args for command `{}`: not JSON", invocation.name));
        return;
    }
    invocation.payload = std::move(args);
    // Everything is captured by value, so a channel can still be opened after this handler
    // returns. {"__kavoChannel":12} opens channel 12; an extra key, another name or a non-integer
    // id gives nullptr.
    invocation.open_channel = [desktop, ref, generation](const ordered_json& descriptor) -> std::shared_ptr<Channel> {
        if (!descriptor.is_object() || descriptor.size() != 1) return nullptr;
        auto it = descriptor.find("__kavoChannel");
        if (it == descriptor.end() || !it->is_number_integer()) return nullptr;
        return std::make_shared<PageChannel>(desktop, ref, generation, it->get<std::int64_t>());
    };
    run_invocation(desktop, std::move(invocation));
}

}  // namespace

void connect_bridge(GtkDesktop* desktop, WebKitUserContentManager* content) {
    // Connected before the handler is registered, so no message can arrive without a listener.
    // `desktop` is passed as a bare pointer and must outlive the connection.
    g_signal_connect(content, "script-message-received::kavo", G_CALLBACK(on_script_message), desktop);
    webkit_user_content_manager_register_script_message_handler(content, "kavo");
}

// The payload is the body as it came, not parsed JSON, and the answer becomes the HTTP response:
// status 200 when resolved, 400 when rejected. Only the script message route sets open_channel.
void dispatch_raw(GtkDesktop* desktop, WebKitURISchemeRequest* request, const std::string& name, RawBody body) {
    Invocation invocation;
    invocation.name = name;
    invocation.payload = std::move(body);
    invocation.reply = std::make_shared<Reply>(name, std::make_shared<SchemeReply>(request));
    run_invocation(desktop, std::move(invocation));
}

}  // namespace kavo::shell
