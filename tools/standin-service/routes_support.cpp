// The support thread: messages, pictures, read marks, and messages from
// people who are not signed in.
#include <fmt/format.h>

#include "reply.h"
#include "routes.h"

namespace standin {

namespace {

// Keeps one support thread for each account, with its pictures and read mark, and takes messages
// from people who are signed out. Pictures are uploaded first and get an id; a message then names
// those ids, and both steps tie them to the same account. Messages are only appended, and the read
// mark is a position in that list, so the unread count and the status are worked out from the
// thread when asked for. Answers with the thread are built under the store's lock and sent after
// it is released.
constexpr std::size_t PICTURE_LIMIT = 5 * 1024 * 1024;

// What the service words itself, in the language the request asks for
// (Accept-Language: its first tag's primary subtag), English otherwise.
struct Wording {
    // Both point to string literals, which live as long as the program, so a Wording can be copied
    // and returned freely.
    const char* hours;
    const char* automatic_reply;
};

Wording wording_for(const httplib::Request& req) {
    std::string tag = req.get_header_value("Accept-Language");
    // Cuts at the first separator: "ja-JP,en;q=0.8" becomes "ja". Only the first tag counts, so
    // "fr,ja" gets English, and so does a request without the header, whose tag is empty.
    tag = tag.substr(0, tag.find_first_of(",;-_ "));
    if (tag == "ja") return {"平日9:00〜18:00（UTC）", "お問い合わせありがとうございます。カスタマーサポートがこちらで返信します。"};
    if (tag == "ko") return {"평일 9:00~18:00(UTC)", "문의해 주셔서 감사합니다. 고객 지원팀이 이곳에서 답변해 드립니다."};
    if (tag == "zh") return {"工作日 9:00–18:00（UTC）", "感谢你的来信，客服会在这里回复你。"};
    return {"weekdays, 9:00 to 18:00 UTC", "Thanks for writing. Customer service will answer here."};
}

ojson thread_view(const Thread& thread, const Wording& wording) {
    ojson messages = ojson::array();
    for (const Message& m : thread.messages) {
        ojson row = ojson::object();
        row["id"] = m.id;
        row["author"] = m.author;
        row["body"] = m.body;
        row["pictures"] = m.pictures;
        row["createdAt"] = m.created_at;
        messages.push_back(std::move(row));
    }
    ojson view = ojson::object();
    view["hours"] = wording.hours;
    // Only the last message decides: none at all or one from "USER" is "OPEN", any other author
    // makes it "ANSWERED".
    view["status"] = thread.messages.empty() || thread.messages.back().author == "USER" ? "OPEN" : "ANSWERED";
    view["messages"] = std::move(messages);
    return view;
}

// read_upto is the position of the first message not yet seen. Only "STAFF" messages from there on
// count: with USER, AUTO, STAFF, USER and read_upto 2 the result is 1; with read_upto 3 it is 0.
std::uint32_t unread_of(const Thread& thread) {
    std::uint32_t n = 0;
    for (std::size_t i = thread.read_upto; i < thread.messages.size(); ++i) {
        if (thread.messages[i].author == "STAFF") ++n;
    }
    return n;
}

Message message(std::string author, std::string body, std::vector<std::string> pictures = {}) {
    return Message{"msg-" + random_hex(6), std::move(author), std::move(body), std::move(pictures), now_text()};
}

}  // namespace

void add_support_routes(httplib::Server& server, Context& ctx) {
    server.Get("/api/v1/support", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        std::unique_lock lock(call.ctx.store.mutex);
        // [] creates an empty thread on the first visit, so a customer who never wrote gets "OPEN"
        // and no messages instead of an error. As it may insert, the lock is needed even for this
        // read.
        ojson view = thread_view(call.ctx.store.threads[device->account_id], wording_for(call.req));
        lock.unlock();
        send_json(call, view);
    }));

    server.Get("/api/v1/support/unread", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        std::unique_lock lock(call.ctx.store.mutex);
        std::uint32_t n = unread_of(call.ctx.store.threads[device->account_id]);
        lock.unlock();
        send_json(call, ojson{{"unread", n}});
    }));

    server.Post("/api/v1/support/read", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        std::lock_guard lock(call.ctx.store.mutex);
        Thread& thread = call.ctx.store.threads[device->account_id];
        // One past the last message, so everything present now is read and the next one appended
        // counts again. Repeating the call changes nothing.
        thread.read_upto = thread.messages.size();
        call.res.status = 204;
    }));

    server.Post("/api/v1/support/messages", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        auto body = json_body(call);
        if (!body) return;
        auto text = text_field(*body, "body");
        auto pictures_it = body->find("pictures");
        // An empty pictures array is fine, but the key must be there. The text is only checked for
        // its type, so an empty one passes.
        if (!text || pictures_it == body->end() || !pictures_it->is_array()) {
            return send_error(call, 400, "invalid_request", "body and pictures are needed");
        }
        std::vector<std::string> pictures;
        std::unique_lock lock(call.ctx.store.mutex);
        // Every picture is checked before the thread is touched, so one bad id refuses the whole
        // message and leaves nothing half-added.
        for (const auto& p : *pictures_it) {
            auto found = p.is_string() ? call.ctx.store.pictures.find(p.get<std::string>())
                                       : call.ctx.store.pictures.end();
            // An entry that is not text, an unknown id and another account's picture all get the
            // same answer.
            if (found == call.ctx.store.pictures.end() || found->second.account_id != device->account_id) {
                lock.unlock();
                return send_error(call, 400, "picture_deleted", "a picture is not there any more");
            }
            pictures.push_back(p.get<std::string>());
        }
        Thread& thread = call.ctx.store.threads[device->account_id];
        // Must be taken before the push below, after which the thread is never empty. It makes the
        // automatic reply appear once, right after the customer's first message.
        const bool first = thread.messages.empty();
        thread.messages.push_back(message("USER", *text, pictures));
        if (first) {
            thread.messages.push_back(message("AUTO", wording_for(call.req).automatic_reply));
        }
        auto log = body->find("appLog");
        // The app's log is optional and is not kept; only its size in bytes goes into the line
        // logged below. A value that is not text counts as 0.
        std::size_t log_bytes = log != body->end() && log->is_string() ? log->get_ref<const std::string&>().size() : 0;
        ojson view = thread_view(thread, wording_for(call.req));
        lock.unlock();
        log_line(fmt::format("support message from computer {}: {} chars, {} pictures, log {} bytes", device->id,
                             char_count(*text), pictures.size(), log_bytes));
        send_json(call, view);
    }));

    server.Post("/api/v1/support/pictures", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        std::string type = call.req.get_header_value("Content-Type");
        // Compared as a whole, so a type with parameters after it, such as "image/png; q=1", is
        // refused too.
        if (type != "image/png" && type != "image/jpeg" && type != "image/webp") {
            return send_error(call, 415, "picture_kind", "only PNG, JPEG and WebP pictures");
        }
        // Exactly 5242880 bytes still pass.
        if (call.req.body.size() > PICTURE_LIMIT) {
            return send_error(call, 413, "picture_too_large", "at most 5 MB");
        }
        std::string id = "pic-" + random_hex(8);
        {
            std::lock_guard lock(call.ctx.store.mutex);
            call.ctx.store.pictures[id] = Picture{device->account_id, type, call.req.body};
        }
        send_json(call, ojson{{"id", id}});
    }));

    server.Get(R"(/api/v1/support/pictures/(.+))", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        std::unique_lock lock(call.ctx.store.mutex);
        auto it = call.ctx.store.pictures.find(call.req.matches[1]);
        if (it == call.ctx.store.pictures.end() || it->second.account_id != device->account_id) {
            lock.unlock();
            return send_error(call, 404, "picture_deleted", "no such picture");
        }
        // Copied so that the bytes can be sent without the lock. A drip or stall fault can make
        // the sending slow, and other calls that need the store would have to wait for it.
        Picture picture = it->second;
        lock.unlock();
        send_bytes(call, std::move(picture.bytes), picture.content_type);
    }));

    server.Post("/api/v1/support/signed-out", route(ctx, [](Call& call) {
        auto body = json_body(call);
        if (!body) return;
        auto email = text_field(*body, "email");
        auto text = text_field(*body, "body");
        if (!email || !text) return send_error(call, 400, "invalid_request", "email and body are needed");
        {
            std::lock_guard lock(call.ctx.store.mutex);
            // The whole body is kept, including fields not checked here. It goes to a list of its
            // own, not to a support thread, even if an account uses the same e-mail.
            call.ctx.store.signed_out_messages.push_back(*body);
        }
        log_line(fmt::format("support message from {} (signed out): {} chars", *email, char_count(*text)));
        call.res.status = 204;
    }));
}

}  // namespace standin
