// Calls only tests (and a person trying the app) use: read the sign-in codes
// the service "e-mailed", queue faults, add a customer-service reply, seed
// accounts and announcements, and see what requests arrived.
#include <deque>
#include <filesystem>

#include <fmt/format.h>

#include "reply.h"
#include "routes.h"

namespace standin {

namespace {

// Gives tests a way to steer and inspect the service: they read codes, queue faults, seed data and
// look at the requests that arrived. The handlers are registered straight on the server instead of
// through route, so queued faults and the token check do not apply to them. Those that touch the
// store share its lock with the ordinary routes, so a seed or fault is visible to the next call
// that takes the lock. The request log and the redirect counter live here instead, under their own
// mutex. A request is recorded in two steps, record_request first and record_body once the body
// has been read.
constexpr std::size_t RECORDED_REQUESTS = 200;
// Guards both recorded and redirect_hits. No function here holds it together with the store's
// lock, so the two have no order to keep.
std::mutex recorded_mutex;
std::deque<ojson> recorded;
int redirect_hits = 0;

}  // namespace

void record_request(Context&, const httplib::Request& req) {
    // Test calls are left out, so polling /_test/requests neither shows up in its own answer nor
    // pushes real requests out of the log.
    if (req.path.rfind("/_test/", 0) == 0) return;
    ojson row = ojson::object();
    row["method"] = req.method;
    row["path"] = req.path;
    row["target"] = req.target;  // as sent, before percent-decoding
    ojson headers = ojson::object();
    for (const auto& [name, value] : req.headers) {
        // httplib puts these connection details among the headers although the client never sent
        // them.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        // A header repeated with the same spelling ends up as one entry, holding the value met
        // last.
        headers[name] = value;
    }
    row["headers"] = std::move(headers);
    row["remotePort"] = req.remote_port;
    row["body"] = req.body.size() <= 65536 ? req.body : std::string("(large)");
    std::lock_guard lock(recorded_mutex);
    recorded.push_back(std::move(row));
    // The new row goes in before the oldest is dropped, so the 201st request pushes out the first
    // and 200 remain.
    if (recorded.size() > RECORDED_REQUESTS) recorded.pop_front();
}

void record_body(const httplib::Request& req) {
    if (req.body.empty()) return;
    const std::string id = req.get_header_value("X-Request-Id");
    std::lock_guard lock(recorded_mutex);
    // Searches from the newest row back, so when a client repeats a request, the body goes to the
    // latest match on method, target and request id. Without an id both sides compare as empty
    // text, and the newest such row without an id is taken. If the row has already been pushed
    // out, nothing is changed.
    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
        ojson& row = *it;
        if (row["method"] != req.method || row["target"] != req.target) continue;
        if (row["headers"].value("X-Request-Id", "") != id) continue;
        // Exactly 65536 bytes are still kept; one more and only the marker is stored, which bounds
        // what the log can hold.
        row["body"] = req.body.size() <= 65536 ? req.body : std::string("(large)");
        return;
    }
}

void add_control_routes(httplib::Server& server, Context& ctx) {
    // Tells the run command that what answers on the port is this service, and
    // where it writes the sign-in codes.
    server.Get("/_test/health", [&ctx](const httplib::Request&, httplib::Response& res) {
        // An unset path stays empty text instead of being resolved against the working directory.
        // The error_code overload keeps a failed lookup from throwing.
        auto absolute = [](const std::filesystem::path& path) {
            std::error_code error;
            return path.empty() ? std::string() : std::filesystem::absolute(path, error).string();
        };
        ojson body = ojson::object();
        body["service"] = "kavo-standin-service";
        body["logFile"] = absolute(ctx.options.log_file);
        body["stateFile"] = absolute(ctx.options.state_file);
        res.set_content(body.dump(), "application/json");
    });

    server.Get("/_test/sign-in-codes", [&ctx](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(ctx.store.mutex);
        // Only reads the code: it stays valid for the sign-in that follows. Its age is not checked
        // here, so a code past its lifetime is still shown until something erases it.
        auto it = ctx.store.codes.find(req.get_param_value("email"));
        if (it == ctx.store.codes.end()) {
            res.status = 404;
            return;
        }
        res.set_content(ojson{{"code", it->second.code}, {"purpose", it->second.purpose}}.dump(), "application/json");
    });

    server.Post("/_test/faults", [&ctx](const httplib::Request& req, httplib::Response& res) {
        // With exceptions turned off, bad or empty JSON gives a discarded value, which is not an
        // object and so ends in the 400 below.
        ojson body = ojson::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("fault") || !body["fault"].is_string()) {
            res.status = 400;
            return;
        }
        QueuedFault queued;
        queued.fault.name = body["fault"];
        // The defaults stand in only for absent keys. A key with the wrong type makes value()
        // throw, and as the fault is queued last, nothing is left half-added.
        queued.path_prefix = body.value("path", "");
        queued.times = body.value("times", 1);
        queued.fault.drip_ms = body.value("dripMs", queued.fault.drip_ms);
        queued.fault.steps = body.value("steps", queued.fault.steps);
        queued.fault.stall_ms = body.value("stallMs", queued.fault.stall_ms);
        queued.fault.drop_key = body.value("dropKey", "");
        queued.fault.error_code = body.value("errorCode", "");
        std::lock_guard lock(ctx.store.mutex);
        ctx.store.faults.push_back(std::move(queued));
        res.status = 204;
    });

    server.Delete("/_test/faults", [&ctx](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(ctx.store.mutex);
        ctx.store.faults.clear();
        res.status = 204;
    });

    server.Post("/_test/accounts", [&ctx](const httplib::Request& req, httplib::Response& res) {
        ojson body = ojson::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("email") || !body["email"].is_string()) {
            res.status = 400;
            return;
        }
        std::lock_guard lock(ctx.store.mutex);
        std::string email = body["email"];
        Account& account = ctx.store.create_account(email, body.value("nickname", email.substr(0, email.find('@'))));
        if (body.contains("password") && body["password"].is_string()) account.password = body["password"];
        account.banned = body.value("banned", false);
        if (body.contains("bannedReason") && body["bannedReason"].is_string()) {
            account.banned_reason = body["bannedReason"];
        }
        res.set_content(account_view(account).dump(), "application/json");
    });

    server.Post("/_test/support/reply", [&ctx](const httplib::Request& req, httplib::Response& res) {
        ojson body = ojson::parse(req.body, nullptr, false);
        std::lock_guard lock(ctx.store.mutex);
        // Bad JSON, a missing e-mail and an unknown account all end as a null pointer and the same
        // 404.
        Account* account = body.is_object() && body.contains("email") && body["email"].is_string()
                               ? ctx.store.account_by_email(body["email"])
                               : nullptr;
        if (!account) {
            res.status = 404;
            return;
        }
        // [] starts a thread if the customer has not written yet. The read mark is not moved, so
        // the reply counts as unread, and as the last message it turns the thread's status to
        // "ANSWERED".
        ctx.store.threads[account->id].messages.push_back(
            Message{"msg-" + random_hex(6), "STAFF", body.value("body", "We are looking into it."), {}, now_text()});
        res.status = 204;
    });

    auto set_announcements = [&ctx](const httplib::Request& req, httplib::Response& res) {
        ojson body = ojson::parse(req.body, nullptr, false);
        if (!body.is_array()) {
            res.status = 400;
            return;
        }
        std::lock_guard lock(ctx.store.mutex);
        // Replaces the whole list, so an empty array clears it. The entries are not checked and
        // are later served just as given.
        ctx.store.announcements.assign(body.begin(), body.end());
        res.status = 204;
    };
    server.Put("/_test/announcements", set_announcements);
    // The same for clients that only speak GET, POST, PATCH and DELETE.
    server.Post("/_test/announcements", set_announcements);

    server.Get("/_test/requests", [](const httplib::Request& req, httplib::Response& res) {
        std::string id = req.get_param_value("requestId");
        std::lock_guard lock(recorded_mutex);
        ojson list = ojson::array();
        for (const auto& row : recorded) {
            // Without requestId the filter is off and the whole log is answered, oldest first.
            if (id.empty() || row["headers"].value("X-Request-Id", "") == id) list.push_back(row);
        }
        // Binary bodies (pictures) are recorded too; their bytes become U+FFFD.
        res.set_content(list.dump(-1, ' ', false, ojson::error_handler_t::replace), "application/json");
    });

    server.Get("/_test/redirect-target", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(recorded_mutex);
        // Calls under /_test/ are not recorded, so this counter is the only trace that a client
        // came here. Nothing sets it back to 0; a test compares the count before and after.
        ++redirect_hits;
        res.set_content("{}", "application/json");
    });

    server.Get("/_test/redirect-hits", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(recorded_mutex);
        res.set_content(ojson{{"hits", redirect_hits}}.dump(), "application/json");
    });
}

}  // namespace standin
