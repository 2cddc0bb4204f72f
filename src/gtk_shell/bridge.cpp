#include "gtk_shell/bridge.h"

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "commands/bridge_call.h"
#include "log/log.h"
#include "gtk_shell/call_intake.h"
#include "gtk_shell/main_queue.h"
#include "gtk_shell/page_message.h"
#include "gtk_shell/scheme_response.h"
#include "shell/app_uri.h"
#ifdef KAVO_TEST_COMMANDS
#include "gtk_shell/test_commands.h"
#endif

namespace kavo::gtk_shell {

namespace {

constexpr const char* kTarget = "kavo_lib::shell::bridge";

// A view that may be gone by the time an answer is ready.
struct ViewRef {
    explicit ViewRef(WebKitWebView* view) { g_weak_ref_init(&ref, view); }
    ~ViewRef() { g_weak_ref_clear(&ref); }
    ViewRef(const ViewRef&) = delete;
    ViewRef& operator=(const ViewRef&) = delete;
    GWeakRef ref;
};

void deliver_later(BridgeDesktop* desktop, std::shared_ptr<ViewRef> view, std::uint64_t generation, PageMessage message) {
    main_queue().post([desktop, view = std::move(view), generation, message = std::move(message)]() mutable {
        auto* live = static_cast<WebKitWebView*>(g_weak_ref_get(&view->ref));
        if (!live) return;
        desktop->deliver(live, generation, std::move(message));
        g_object_unref(live);
    });
}

class PageReply final : public commands::ReplySlot {
public:
    PageReply(BridgeDesktop* desktop, std::shared_ptr<ViewRef> view, std::uint64_t generation, std::int64_t id)
        : desktop_(desktop), view_(std::move(view)), generation_(generation), id_(id) {}
    void resolve(std::string json_text) override { send(true, json_text, {}, {}); }
    void resolve(std::string_view before, std::string_view middle, std::string_view after) override {
        send(true, before, middle, after);
    }
    void reject(ordered_json value) override { send(false, to_json_text(value), {}, {}); }

private:
    // The value's text is copied once, into the message; it may be a whole
    // session, which goes written straight into a file.
    void send(bool ok, std::string_view before, std::string_view middle, std::string_view after) {
        std::string head = fmt::format(R"({{"kind":"answer","id":{},"ok":{},"value":)", id_, ok ? "true" : "false");
        if (before.size() + middle.size() + after.size() >= web_extension::MESSAGE_FILE_BYTES) {
            if (auto file = web_extension::MessageFile::write({head, before, middle, after, "}"})) {
                deliver_later(desktop_, view_, generation_, std::make_shared<const web_extension::MessageFile>(std::move(*file)));
                return;
            }
        }
        std::string message;
        message.reserve(head.size() + before.size() + middle.size() + after.size() + 1);
        message += head;
        message += before;
        message += middle;
        message += after;
        message += '}';
        deliver_later(desktop_, view_, generation_, std::move(message));
    }
    BridgeDesktop* desktop_;
    std::shared_ptr<ViewRef> view_;
    std::uint64_t generation_;
    std::int64_t id_;
};

class PageChannel final : public commands::Channel {
public:
    PageChannel(BridgeDesktop* desktop, std::shared_ptr<ViewRef> view, std::uint64_t generation, std::int64_t id)
        : desktop_(desktop), view_(std::move(view)), generation_(generation), id_(id) {}
    void send(const ordered_json& message) override {
        deliver_later(desktop_, view_, generation_,
                      page_message(fmt::format(R"({{"kind":"channel","id":{},"message":{}}})", id_, to_json_text(message))));
    }

private:
    BridgeDesktop* desktop_;
    std::shared_ptr<ViewRef> view_;
    std::uint64_t generation_;
    std::int64_t id_;
};

// The answer to a raw-bytes call is the HTTP response of its request.
class SchemeReply final : public commands::ReplySlot {
public:
    explicit SchemeReply(WebKitURISchemeRequest* request)
        : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    ~SchemeReply() override {
        auto* request = request_;
        main_queue().post([request] { g_object_unref(request); });
    }
    void resolve(std::string json_text) override { finish(200, std::move(json_text)); }
    void reject(ordered_json value) override { finish(400, to_json_text(value)); }

private:
    void finish(int status, std::string body) {
        auto* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request_));
        main_queue().post([request, status, body = std::move(body)]() mutable {
            finish_with_json(request, status, std::move(body));
            g_object_unref(request);
        });
    }
    WebKitURISchemeRequest* request_;
};

void dispatch_now(BridgeDesktop* desktop, commands::Invocation& invocation) {
    if (!desktop->dispatch(invocation))
        invocation.reply->reject(commands::command_not_found_text(invocation.name));
}

// On the call intake, in the order the calls came.
void run_invocation(BridgeDesktop* desktop, std::shared_ptr<commands::Invocation> invocation) {
#ifdef KAVO_TEST_COMMANDS
    if (auto ms = take_call_delay(invocation->name)) {
        struct Held {
            BridgeDesktop* desktop;
            std::shared_ptr<commands::Invocation> invocation;
        };
        auto* held = new Held{desktop, std::move(invocation)};
        main_queue().post([held, ms = *ms] {
            g_timeout_add_once(
                ms,
                [](gpointer data) {
                    std::unique_ptr<Held> held(static_cast<Held*>(data));
                    call_intake().post([desktop = held->desktop, invocation = std::move(held->invocation)] {
                        dispatch_now(desktop, *invocation);
                    });
                },
                held);
        });
        return;
    }
#endif
    dispatch_now(desktop, *invocation);
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer user_data) {
    if (g_strcmp0(webkit_user_message_get_name(message), "kavo") != 0) return FALSE;
    auto* desktop = static_cast<BridgeDesktop*>(user_data);
    // The extension sends only what the top frame of the app's page posted;
    // the view must still be the window's own.
    if (view != desktop->main_view() || !shell::is_app_uri(webkit_web_view_get_uri(view))) {
        log::warn(kTarget, "bridge call refused: the page is not the app's");
        return TRUE;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
    // Read on the call intake, never here: the text may be a huge argument.
    g_variant_ref(parameters);
    auto ref = std::make_shared<ViewRef>(view);
    const auto generation = desktop->page_generation();
    call_intake().post([desktop, parameters, ref, generation] {
        gsize length = 0;
        const char* text = g_variant_get_string(parameters, &length);
        auto invocation = commands::prepare_bridge_call(
            std::string_view(text, length),
            [desktop, ref, generation](std::int64_t id) { return std::make_shared<PageReply>(desktop, ref, generation, id); },
            [desktop, ref, generation](std::int64_t id) {
                return std::make_shared<PageChannel>(desktop, ref, generation, id);
            });
        g_variant_unref(parameters);
        if (!invocation) return;
        // The start-up call of a page reloaded since is not run: it would take
        // the window's inbox (a text captured meanwhile) from the page now
        // shown. The old page's other calls still run, so nothing it saved is lost.
        if (invocation->name == "bootstrap" && desktop->page_generation() != generation) return;
        run_invocation(desktop, std::make_shared<commands::Invocation>(std::move(*invocation)));
    });
    return TRUE;
}

// "web-extensions" beside the program (the build folder), else where an
// installed copy keeps it.
std::optional<std::string> extensions_dir() {
    g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe) return std::nullopt;
    g_autofree char* dir = g_path_get_dirname(exe);
    for (const char* relative : {"web-extensions", "../lib/kavo/web-extensions"}) {
        g_autofree char* candidate = g_build_filename(dir, relative, "libkavo-bridge-extension.so", nullptr);
        if (g_file_test(candidate, G_FILE_TEST_IS_REGULAR)) {
            g_autofree char* folder = g_path_get_dirname(candidate);
            return std::string(folder);
        }
    }
    return std::nullopt;
}

}  // namespace

void load_bridge_extension(WebKitWebContext* context) {
    auto dir = extensions_dir();
    if (!dir) {
        log::error(kTarget, "the bridge's web process extension is missing: the page cannot reach the program");
        return;
    }
    webkit_web_context_set_web_extensions_directory(context, dir->c_str());
}

void connect_bridge(BridgeDesktop* desktop, WebKitWebView* view) {
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), desktop);
}

void dispatch_raw(BridgeDesktop* desktop, WebKitURISchemeRequest* request, const std::string& name, commands::RawBody body) {
    auto invocation = std::make_shared<commands::Invocation>();
    invocation->name = name;
    invocation->payload = std::move(body);
    invocation->reply = std::make_shared<commands::Reply>(name, std::make_shared<SchemeReply>(request));
    call_intake().post([desktop, invocation] { run_invocation(desktop, invocation); });
}

}  // namespace kavo::gtk_shell
