#include "gtk_shell/bridge.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/bridge_call.h"
#include "log/log.h"
#include "gtk_shell/call_intake.h"
#include "gtk_shell/raw_bytes.h"
#include "gtk_shell/main_queue.h"
#include "gtk_shell/page_message.h"
#include "gtk_shell/scheme_response.h"
#include "shell/app_uri.h"
#ifdef KAVO_TEST_COMMANDS
#include "gtk_shell/test_commands.h"
#endif

namespace kavo::gtk_shell {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib::shell::bridge";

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
            if (auto file = web_extension::MessageFile::write_json({head, before, middle, after, "}"})) {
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

// Reads one call of the page into its invocation; none when there is
// nothing to run (a call refused, answered here).
std::optional<commands::Invocation> read_call(BridgeDesktop* desktop, std::string_view text, const std::shared_ptr<ViewRef>& ref,
                                    std::uint64_t generation, std::optional<std::size_t> size = std::nullopt) {
    auto invocation = commands::prepare_bridge_call(
        text,
        [desktop, ref, generation](std::int64_t id) { return std::make_shared<PageReply>(desktop, ref, generation, id); },
        [desktop, ref, generation](std::int64_t id) { return std::make_shared<PageChannel>(desktop, ref, generation, id); },
        nullptr, size);
    if (!invocation) return std::nullopt;
    // The start-up call of a page reloaded since is not run: it would take
    // the window's inbox (a text captured meanwhile) from the page now
    // shown. The old page's other calls still run, so nothing it saved is lost.
    if (invocation->name == "bootstrap" && desktop->page_generation() != generation) return std::nullopt;
    return invocation;
}

// A call's text as the page's extension posted it: in the message itself, or
// for a large one in a sealed memory file (its bytes copied once, not through
// the engine's messages).
class CallText {
public:
    explicit CallText(GVariant* parameters) : parameters_(g_variant_ref(parameters)) {}
    explicit CallText(std::shared_ptr<HandedBytes> file) : file_(std::move(file)) {}
    ~CallText() {
        if (parameters_) g_variant_unref(parameters_);
    }
    CallText(const CallText&) = delete;
    CallText& operator=(const CallText&) = delete;

    // How long it is and how it begins, read as it lies: taking the whole
    // text checks or maps every byte of it, which is for the reading to do.
    std::size_t size() const {
        if (parameters_) return g_variant_get_size(parameters_) - 1;
        struct stat info {};
        return ::fstat(file_->descriptor(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
    }
    std::string head() const {
        if (parameters_) {
            const auto* bytes = static_cast<const char*>(g_variant_get_data(parameters_));
            return std::string(bytes ? bytes : "", bytes ? std::min<std::size_t>(size(), 4096) : 0);
        }
        std::string head(4096, '\0');
        const ssize_t got = ::pread(file_->descriptor(), head.data(), head.size(), 0);
        head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return head;
    }
    // Reads the call. A text over the limit is refused on its head alone.
    std::optional<commands::Invocation> read(BridgeDesktop* desktop, const std::shared_ptr<ViewRef>& ref, std::uint64_t generation) {
        if (const std::size_t whole = size(); whole > commands::MAX_CALL_BYTES)
            return read_call(desktop, head(), ref, generation, whole);
        if (parameters_) {
            gsize length = 0;
            const char* checked = g_variant_get_string(parameters_, &length);
            return read_call(desktop, std::string_view(checked, length), ref, generation);
        }
        auto mapped = web_extension::MappedMessage::map(file_->descriptor());
        if (!mapped) {
            log::warn(LOG_TARGET, "bridge call refused: its text came in a file that is not sealed");
            return std::nullopt;
        }
        return read_call(desktop, mapped->text(), ref, generation);
    }

private:
    GVariant* parameters_ = nullptr;
    std::shared_ptr<HandedBytes> file_;
};

// On the call intake, in the order the messages came. A large call is read
// where it holds no other call, once the calls of its order before it have
// run; a small one is read here and taken in its turn.
void take_message(BridgeDesktop* desktop, std::shared_ptr<CallText> text, std::shared_ptr<ViewRef> ref,
                  std::uint64_t generation) {
    const std::size_t size = text->size();
    if (size >= commands::LARGE_CALL_BYTES && size <= commands::MAX_CALL_BYTES) {
        const std::string order = desktop->call_order(commands::bridge_call_name(text->head()).value_or(""));
        take_call(order, true, [desktop, text = std::move(text), ref = std::move(ref), generation] {
            if (auto invocation = text->read(desktop, ref, generation))
                run_invocation(desktop, std::make_shared<commands::Invocation>(std::move(*invocation)));
        });
        return;
    }
    auto invocation = text->read(desktop, ref, generation);
    text.reset();
    if (!invocation) return;
    const std::string order = desktop->call_order(invocation->name);
    take_call(order, false, [desktop, invocation = std::make_shared<commands::Invocation>(std::move(*invocation))] {
        run_invocation(desktop, invocation);
    });
}

// The bytes of a raw-bytes call, handed over ahead of its request.
void keep_bytes(WebKitUserMessage* message) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    GUnixFDList* files = webkit_user_message_get_fd_list(message);
    if (!parameters || !files || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sh)"))) return;
    const char* token = nullptr;
    gint32 index = -1;
    g_variant_get(parameters, "(&sh)", &token, &index);
    const int fd = g_unix_fd_list_get(files, index, nullptr);
    if (fd < 0) return;
    keep_raw_bytes(token, std::make_shared<HandedBytes>(fd));
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer user_data) {
    const char* kind = webkit_user_message_get_name(message);
    if (g_strcmp0(kind, "kavo") != 0 && g_strcmp0(kind, "kavo-bytes") != 0) return FALSE;
    auto* desktop = static_cast<BridgeDesktop*>(user_data);
    // The extension sends only what the top frame of the app's page posted;
    // the view must still be the window's own.
    if (view != desktop->main_view() || !shell::is_app_uri(webkit_web_view_get_uri(view))) {
        log::warn(LOG_TARGET, "bridge call refused: the page is not the app's");
        return TRUE;
    }
    if (g_strcmp0(kind, "kavo-bytes") == 0) {
        keep_bytes(message);
        return TRUE;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    std::shared_ptr<CallText> text;
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        text = std::make_shared<CallText>(parameters);
    } else if (GUnixFDList* files = webkit_user_message_get_fd_list(message);
               files && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_HANDLE)) {
        const int fd = g_unix_fd_list_get(files, g_variant_get_handle(parameters), nullptr);
        if (fd >= 0) text = std::make_shared<CallText>(std::make_shared<HandedBytes>(fd));
    }
    if (!text) return TRUE;
    // Read on the call intake, never here: the text may be a huge argument.
    auto ref = std::make_shared<ViewRef>(view);
    const auto generation = desktop->page_generation();
    call_intake().post([desktop, text = std::move(text), ref, generation]() mutable {
        take_message(desktop, std::move(text), ref, generation);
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
        log::error(LOG_TARGET, "the bridge's web process extension is missing: the page cannot reach the program");
        return;
    }
    webkit_web_context_set_web_extensions_directory(context, dir->c_str());
}

void connect_bridge(BridgeDesktop* desktop, WebKitWebView* view) {
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), desktop);
}

void dispatch_raw(BridgeDesktop* desktop, WebKitURISchemeRequest* request, const std::string& name,
                  std::shared_ptr<HandedBytes> bytes, std::map<std::string, std::string> headers) {
    auto invocation = std::make_shared<commands::Invocation>();
    invocation->name = name;
    invocation->reply = std::make_shared<commands::Reply>(name, std::make_shared<SchemeReply>(request));
    call_intake().post([desktop, invocation, bytes = std::move(bytes), headers = std::move(headers)]() mutable {
        struct stat info {};
        const bool large = ::fstat(bytes->descriptor(), &info) == 0 &&
                           static_cast<std::uint64_t>(info.st_size) >= commands::LARGE_CALL_BYTES;
        // The bytes are read where the call runs: many megabytes are read off the intake.
        take_call(desktop->call_order(invocation->name), large,
                  [desktop, invocation, bytes = std::move(bytes), headers = std::move(headers)]() mutable {
                      auto mapped = web_extension::MappedMessage::map(bytes->descriptor());
                      bytes.reset();
                      if (!mapped) {
                          invocation->reply->reject(fmt::format(
                              "invalid args `body` for command `{}`: its bytes could not be read", invocation->name));
                          return;
                      }
                      if (mapped->text().size() > commands::MAX_CALL_BYTES) {
                          invocation->reply->reject(commands::call_too_large_text(invocation->name, "body"));
                          return;
                      }
                      invocation->payload = commands::RawBody{std::string(mapped->text()), std::move(headers)};
                      run_invocation(desktop, invocation);
                  });
    });
}

}  // namespace kavo::gtk_shell
