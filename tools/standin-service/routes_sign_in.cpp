// One-time codes (written to the log instead of e-mailed) and the four ways
// of signing in, each of which answers a fresh token.
#include <openssl/rand.h>

#include <fmt/format.h>

#include "reply.h"
#include "routes.h"

namespace standin {

namespace {

// Hands out one-time codes and turns four kinds of proof into a signed-in computer with a token.
// The sign-in handlers share one path: fields reads and checks the body, the account is looked up
// under the store's lock, the checks run, and the store's sign_in gives the Device whose token is
// answered. The helpers send their own error, so a handler returns as soon as one fails. A code is
// used up by the check that accepts it, which is why use_code comes after the checks a customer
// can put right. The lock is held until the answer is made, because the Device is a reference.
constexpr auto CODE_LIFETIME = std::chrono::minutes(10);

std::string six_digits() {
    unsigned int n = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&n), sizeof n);
    // The remainder keeps the last six decimal digits and the format pads them: 42 becomes
    // "000042", 4294967295 becomes "967295".
    return fmt::format("{:06}", n % 1000000);
}

// Checks and uses up the code; answers the error when it does not hold.
// The store's lock is held by the caller.
bool use_code(Call& call, const std::string& email, const std::string& code) {
    auto& codes = call.ctx.store.codes;
    auto it = codes.find(email);
    // A wrong code leaves the stored one in place, so the customer can try again. An address
    // without a code gets the same answer.
    if (it == codes.end() || it->second.code != code) {
        send_error(call, 400, "code_wrong", "that code is not right");
        return false;
    }
    // Measured on the steady clock, so changes to the system time do not matter. A code exactly 10
    // minutes old still holds. An expired one is erased, so trying it again answers "code_wrong".
    if (std::chrono::steady_clock::now() - it->second.sent_at > CODE_LIFETIME) {
        codes.erase(it);
        send_error(call, 400, "sign_in_code_expired", "the code has expired");
        return false;
    }
    codes.erase(it);
    return true;
}

// 8 and 64 characters both pass, 7 and 65 do not. The password is counted untrimmed, as it will be
// stored.
bool password_fits(Call& call, const std::string& password) {
    if (char_count(password) < 8) {
        send_error(call, 400, "password_too_short", "at least 8 characters");
        return false;
    }
    if (char_count(password) > 64) {
        send_error(call, 400, "password_too_long", "at most 64 characters");
        return false;
    }
    return true;
}

// What a sign-in body held. Only the fields the handler asked for are filled, the other texts stay
// empty. computer starts as JSON null, which fields takes as the sign that none was given.
struct SignInFields {
    std::string email;
    std::string code;
    std::string password;
    std::string nickname;
    ojson computer;
};

// Reads the required keys in the order given, and the first one missing decides the error: with
// neither email nor code, "email is missing" is answered. The list must include "computer", since
// the check after the loop refuses a body without it.
std::optional<SignInFields> fields(Call& call, std::initializer_list<const char*> required) {
    auto body = json_body(call);
    if (!body) return std::nullopt;
    SignInFields f;
    for (const char* key : required) {
        // The one field that is an object instead of text. A value of another kind is left as null
        // and refused after the loop, so missing text fields are reported first.
        if (std::string(key) == "computer") {
            auto it = body->find("computer");
            if (it != body->end() && it->is_object()) f.computer = *it;
            continue;
        }
        auto value = text_field(*body, key);
        if (!value) {
            send_error(call, 400, "invalid_request", fmt::format("{} is missing", key));
            return std::nullopt;
        }
        std::string k = key;
        // Outer spaces are dropped except in the password, where they count. A key without a
        // branch here, such as "language", is only required to be text.
        if (k == "email") f.email = trim(*value);
        else if (k == "code") f.code = trim(*value);
        else if (k == "password") f.password = *value;
        else if (k == "nickname") f.nickname = trim(*value);
    }
    if (f.computer.is_null()) {
        send_error(call, 400, "invalid_request", "computer is missing");
        return std::nullopt;
    }
    return f;
}

}  // namespace

void add_sign_in_routes(httplib::Server& server, Context& ctx) {
    server.Post("/api/v1/sign-in/codes", route(ctx, [](Call& call) {
        auto body = json_body(call);
        if (!body) return;
        auto email = text_field(*body, "email");
        if (!email || trim(*email).find('@') == std::string::npos) {
            return send_error(call, 400, "invalid_request", "an e-mail address is needed");
        }
        std::string address = trim(*email);
        std::string purpose = text_field(*body, "purpose").value_or("SIGN_IN");
        std::lock_guard lock(call.ctx.store.mutex);
        auto& codes = call.ctx.store.codes;
        auto now = std::chrono::steady_clock::now();
        // The wait counts from the code still stored for this address. Once that code has been
        // used it is erased, and a new one can be asked for at once.
        if (auto it = codes.find(address);
            it != codes.end() && now - it->second.sent_at < call.ctx.options.code_interval) {
            return send_error(call, 429, "code_too_soon", "a code was sent a moment ago");
        }
        Code code{six_digits(), purpose, now};
        log_line(fmt::format("sign-in code for {} ({}): {}", address, purpose, code.code));
        // Overwrites an older code, so only the latest one sent to an address works.
        codes[address] = code;
        call.res.status = 204;
    }));

    server.Post("/api/v1/sign-in/password", route(ctx, [](Call& call) {
        auto f = fields(call, {"email", "password", "computer"});
        if (!f) return;
        std::lock_guard lock(call.ctx.store.mutex);
        Account* account = call.ctx.store.account_by_email(f->email);
        // Must come before the comparison below, which reads the optional password and needs it to
        // be there.
        if (account && !account->password) {
            return send_error(call, 400, "password_not_set", "this account has no password");
        }
        // An unknown e-mail and a wrong password give the same answer, so this check does not tell
        // which it was.
        if (!account || *account->password != f->password) {
            return send_error(call, 400, "password_wrong", "the e-mail or password is not right");
        }
        Account copy = *account;
        // Checked after the password, so the reason for a ban is shown only to someone who knows
        // it.
        if (copy.banned) return send_error(call, 403, "account_banned", copy.banned_reason.value_or(""));
        Device& device = call.ctx.store.sign_in(copy, f->computer);
        log_line(fmt::format("{} signed in with a password", copy.email));
        send_json(call, ojson{{"token", device.token}});
    }));

    server.Post("/api/v1/sign-in/verify", route(ctx, [](Call& call) {
        auto f = fields(call, {"email", "code", "computer"});
        if (!f) return;
        std::lock_guard lock(call.ctx.store.mutex);
        Account* account = call.ctx.store.account_by_email(f->email);
        // Comes before use_code, so a customer without an account keeps the code and can go on to
        // register with it.
        if (!account) return send_error(call, 400, "no_account", "no account uses this e-mail");
        if (!use_code(call, f->email, f->code)) return;
        Account copy = *account;
        if (copy.banned) return send_error(call, 403, "account_banned", copy.banned_reason.value_or(""));
        Device& device = call.ctx.store.sign_in(copy, f->computer);
        log_line(fmt::format("{} signed in with a code", copy.email));
        send_json(call, ojson{{"token", device.token}});
    }));

    server.Post("/api/v1/sign-in/register", route(ctx, [](Call& call) {
        auto f = fields(call, {"email", "code", "nickname", "password", "language", "computer"});
        if (!f) return;
        std::lock_guard lock(call.ctx.store.mutex);
        // The e-mail, nickname and password are all checked before the code is used up. A nickname
        // of 21 characters is refused, but the same code still works once it is shortened.
        if (call.ctx.store.account_by_email(f->email)) {
            return send_error(call, 400, "email_taken", "this e-mail already has an account");
        }
        std::size_t n = char_count(f->nickname);
        if (n < 1 || n > 20) return send_error(call, 400, "nickname_invalid", "a nickname is 1 to 20 characters");
        if (!password_fits(call, f->password)) return;
        if (!use_code(call, f->email, f->code)) return;
        Account& account = call.ctx.store.create_account(f->email, f->nickname);
        account.password = f->password;
        Account copy = account;
        Device& device = call.ctx.store.sign_in(copy, f->computer);
        log_line(fmt::format("{} signed up", copy.email));
        send_json(call, ojson{{"token", device.token}});
    }));

    server.Post("/api/v1/sign-in/reset-password", route(ctx, [](Call& call) {
        auto f = fields(call, {"email", "code", "password", "computer"});
        if (!f) return;
        std::lock_guard lock(call.ctx.store.mutex);
        Account* account = call.ctx.store.account_by_email(f->email);
        if (!account) return send_error(call, 400, "no_account", "no account uses this e-mail");
        if (!password_fits(call, f->password)) return;
        if (!use_code(call, f->email, f->code)) return;
        // The old password is not asked for, and an account that had none gets its first one here.
        // For a banned account the new password is kept and the code is used up; only the sign-in
        // below is refused.
        account->password = f->password;
        Account copy = *account;
        if (copy.banned) return send_error(call, 403, "account_banned", copy.banned_reason.value_or(""));
        Device& device = call.ctx.store.sign_in(copy, f->computer);
        log_line(fmt::format("{} set a new password", copy.email));
        send_json(call, ojson{{"token", device.token}});
    }));
}

}  // namespace standin
