// The account, its computers and the announcements.
#include <fmt/format.h>

#include "reply.h"
#include "routes.h"

namespace standin {

namespace {

// Serves the signed-in customer's account, the computers signed in to it, and the announcements.
// Except for announcements, which also work without a token, a handler first has authorize turn
// the bearer token into a copied Device, reads the body if it needs one, and then finds the
// account or computers through that copy under the store's lock. When authorize or json_body gives
// nothing, the error is already answered and the handler just returns. JSON answers are built as
// separate values under the lock and sent after it is released.
bool valid_nickname(const std::string& nickname) {
    std::size_t n = char_count(nickname);
    return n >= 1 && n <= 20;
}

}  // namespace

void add_account_routes(httplib::Server& server, Context& ctx) {
    server.Get("/api/v1/account", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        std::unique_lock lock(call.ctx.store.mutex);
        // at() relies on the account of a signed-in computer being in the store: it throws for an
        // unknown id, where [] would quietly create an empty account.
        ojson view = account_view(call.ctx.store.accounts.at(device->account_id));
        lock.unlock();
        send_json(call, view);
    }));

    server.Patch("/api/v1/account", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        auto body = json_body(call);
        if (!body) return;
        auto nickname = text_field(*body, "nickname");
        // The length is taken after trimming, so a nickname of spaces counts as 0 characters and
        // is refused. 20 characters pass, 21 do not, and a missing or non-text field gets the same
        // answer.
        if (!nickname || !valid_nickname(trim(*nickname))) {
            return send_error(call, 400, "nickname_invalid", "a nickname is 1 to 20 characters");
        }
        std::unique_lock lock(call.ctx.store.mutex);
        Account& account = call.ctx.store.accounts.at(device->account_id);
        account.nickname = trim(*nickname);
        ojson view = account_view(account);
        lock.unlock();
        send_json(call, view);
    }));

    server.Post("/api/v1/account/password", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        auto body = json_body(call);
        if (!body) return;
        auto code = text_field(*body, "code");
        auto password = text_field(*body, "password");
        if (!code || !password) return send_error(call, 400, "invalid_request", "code and password are needed");
        std::unique_lock lock(call.ctx.store.mutex);
        Account& account = call.ctx.store.accounts.at(device->account_id);
        // The code is looked up by the account's own e-mail, not by anything in the body, so it
        // must have been requested for that address.
        auto it = call.ctx.store.codes.find(account.email);
        if (it == call.ctx.store.codes.end() || it->second.code != trim(*code)) {
            lock.unlock();
            return send_error(call, 400, "code_wrong", "that code is not right");
        }
        // The length checks stand between finding the code and erasing it: a password of 7 or 65
        // characters is refused but the code stays usable for another try. 8 and 64 both pass.
        if (char_count(*password) < 8) {
            lock.unlock();
            return send_error(call, 400, "password_too_short", "at least 8 characters");
        }
        if (char_count(*password) > 64) {
            lock.unlock();
            return send_error(call, 400, "password_too_long", "at most 64 characters");
        }
        // From here nothing can be refused any more, so the code is used up together with the
        // change.
        call.ctx.store.codes.erase(it);
        account.password = *password;
        ojson view = account_view(account);
        lock.unlock();
        send_json(call, view);
    }));

    server.Get("/api/v1/account/devices", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        ojson list = ojson::array();
        std::unique_lock lock(call.ctx.store.mutex);
        for (const auto& [id, d] : call.ctx.store.devices) {
            if (d.account_id != device->account_id) continue;
            ojson row = ojson::object();
            row["id"] = d.id;
            row["name"] = d.name;
            row["platform"] = d.platform;
            row["signedInAt"] = d.signed_in_at;
            row["lastSeenAt"] = d.last_seen_at;
            row["current"] = d.id == device->id;
            list.push_back(std::move(row));
        }
        lock.unlock();
        send_json(call, list);
    }));

    server.Delete(R"(/api/v1/account/devices/(.+))", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        std::string id = call.req.matches[1];
        std::unique_lock lock(call.ctx.store.mutex);
        auto it = call.ctx.store.devices.find(id);
        // A computer of another account is answered just like an unknown id, so the answer does
        // not tell that it exists. The caller's own id is accepted too.
        if (it == call.ctx.store.devices.end() || it->second.account_id != device->account_id) {
            lock.unlock();
            return send_error(call, 404, "not_found", "no such computer");
        }
        call.ctx.store.devices.erase(it);
        lock.unlock();
        log_line(fmt::format("computer {} signed out by another computer", id));
        call.res.status = 204;
    }));

    server.Post("/api/v1/account/sign-out", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        std::unique_lock lock(call.ctx.store.mutex);
        // Erasing by key does nothing if another request removed this computer after authorize
        // ran. The id logged below comes from the handler's own copy, so it outlives the entry.
        call.ctx.store.devices.erase(device->id);
        lock.unlock();
        log_line(fmt::format("computer {} signed out", device->id));
        call.res.status = 204;
    }));

    server.Get("/api/v1/announcements", route(ctx, [](Call& call) {
        // Works signed out; a token that is given must still be valid.
        if (!bearer_token(call.req).empty() && !authorize(call)) return;
        std::unique_lock lock(call.ctx.store.mutex);
        ojson list = ojson::array();
        for (const auto& a : call.ctx.store.announcements) list.push_back(a);
        lock.unlock();
        send_json(call, list);
    }));
}

}  // namespace standin
