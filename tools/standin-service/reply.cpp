/*
 * Turns the handlers' results into HTTP answers and, when a fault is asked for, spoils, slows or
 * breaks them. The wrapper made by route settles on one fault at most, answers the whole-request
 * faults itself and otherwise runs the handler. Faults in the shape of the JSON act in send_json
 * and those in its delivery in send_bytes; send_error goes through neither, so its answers arrive
 * whole. Streamed bodies are produced after the handler has returned, and a stopping service ends
 * their waits.
 */
#include "reply.h"

#include <memory>

#include <fmt/format.h>

#include "routes.h"
#include "saved_state.h"

namespace standin {

namespace {

// Text that is no number, or one out of range, gives the fallback; stoi reads leading digits, so
// "50ms" gives 50.
int int_header(const httplib::Request& req, const char* name, int fallback) {
    if (!req.has_header(name)) return fallback;
    try {
        return std::stoi(req.get_header_value(name));
    } catch (...) {
        return fallback;
    }
}

std::optional<Fault> fault_of(Context& ctx, const httplib::Request& req) {
    // A fault named in the headers wins, and the store is then not asked for one.
    if (req.has_header("X-Standin-Fault")) {
        Fault fault;
        fault.name = req.get_header_value("X-Standin-Fault");
        fault.drip_ms = int_header(req, "X-Standin-Drip-Ms", fault.drip_ms);
        fault.steps = int_header(req, "X-Standin-Steps", fault.steps);
        fault.stall_ms = int_header(req, "X-Standin-Stall-Ms", fault.stall_ms);
        fault.drop_key = req.get_header_value("X-Standin-Drop-Key");
        fault.error_code = req.get_header_value("X-Standin-Error-Code");
        return fault;
    }
    std::lock_guard lock(ctx.store.mutex);
    return ctx.store.take_fault(req.path);
}

// The object a spoiling fault works on: the value, or the first element of a list.
ojson* target_object(ojson& value) {
    // The pointer leads into the value passed in, so an edit through it shows when the whole value
    // is dumped. Null for plain values, empty lists and lists that start with something else.
    if (value.is_object()) return &value;
    if (value.is_array() && !value.empty() && value.front().is_object()) return &value.front();
    return nullptr;
}

// Works on the text, since a JSON object in memory holds each key once: {"a":1,"b":2} becomes
// {"a":1,"a":1,"b":2}. An empty object has no key to repeat and stays as it is.
std::string object_with_duplicate(const ojson& object) {
    std::string text = object.dump();
    if (object.empty()) return text;
    auto first = object.begin();
    return "{" + ojson(first.key()).dump() + ":" + first.value().dump() + "," + text.substr(1);
}

// Takes the value by copy, so the handler's own data is not spoiled.
std::string spoiled_text(ojson value, const std::optional<Fault>& fault) {
    ojson* target = target_object(value);
    if (!fault || !target) return value.dump();
    if (fault->name == "missing-field" && !target->empty()) {
        // Erasing a key the object lacks changes nothing.
        if (!fault->drop_key.empty()) target->erase(fault->drop_key);
        else target->erase(target->begin());
        return value.dump();
    }
    if (fault->name == "wrong-type" && !target->empty()) {
        // The chosen key (else the first) keeps its place but changes its JSON type.
        auto it = fault->drop_key.empty() ? target->begin() : target->find(fault->drop_key);
        // A string becomes 7 and anything else becomes "wrong", so the type differs whatever it
        // was.
        if (it != target->end()) *it = it->is_string() ? ojson(7) : ojson("wrong");
        return value.dump();
    }
    if (fault->name == "duplicate-key") {
        if (value.is_object()) return object_with_duplicate(value);
        // There is a target but the value is no object, so it is a list whose first element is
        // one; only that element is doubled.
        std::string text = "[" + object_with_duplicate(value.front());
        for (std::size_t i = 1; i < value.size(); ++i) text += "," + value[i].dump();
        return text + "]";
    }
    return value.dump();
}

}  // namespace

// Echoes the client's id; without one, every call makes a new id, so ask once if two places must
// agree.
std::string Call::request_id() const {
    if (req.has_header("X-Request-Id")) return req.get_header_value("X-Request-Id");
    return "srv-" + random_hex(8);
}

std::string bearer_token(const httplib::Request& req) {
    std::string value = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // The match is exact, letter case included; a missing header also ends here and gives an empty
    // token.
    if (value.compare(0, prefix.size(), prefix) != 0) return {};
    return value.substr(prefix.size());
}

void send_error(Call& call, int status, const std::string& code, const std::string& message) {
    ojson body = ojson::object();
    body["code"] = code;
    body["message"] = message;
    body["requestId"] = call.request_id();
    call.res.status = status;
    call.res.set_content(body.dump(), "application/json");
}

void send_bytes(Call& call, std::string bytes, const std::string& content_type, int status) {
    call.res.status = status;
    if (call.has_fault("slow-sized")) {
        // In pieces like "slow", but with its length announced up front.
        auto text = std::make_shared<std::string>(std::move(bytes));
        // The provider runs after this function has returned, when the Call may be gone: it keeps
        // the text and the fault itself, and a pointer to the Context, which must outlive it.
        const Fault fault = *call.fault;
        Context* ctx = &call.ctx;
        const std::size_t steps = static_cast<std::size_t>(std::max(1, fault.steps));
        // Rounded up, so 10 bytes in 3 steps go as 4, 4 and 2. The lower bounds of 1 prevent a
        // division by zero and a piece of no size.
        const std::size_t piece = std::max<std::size_t>(1, (text->size() + steps - 1) / steps);
        call.res.set_content_provider(
            text->size(), content_type, [text, fault, ctx, piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // The library calls again with the next offset until the announced length is sent;
                // the first piece goes without a wait.
                if (offset > 0 && !ctx->pause(std::chrono::milliseconds(fault.drip_ms))) return false;
                return sink.write(text->data() + offset, std::min(piece, text->size() - offset));
            });
        return;
    }
    const bool drips = call.has_fault("slow") || call.has_fault("close-mid") || call.has_fault("stall-mid") ||
                       call.has_fault("drip-bytes");
    if (!drips) {
        call.res.set_content(std::move(bytes), content_type);
        return;
    }
    // Shared because the provider is stored as a copyable function: its copies then use one
    // buffer.
    auto text = std::make_shared<std::string>(std::move(bytes));
    Fault fault = *call.fault;
    Context* ctx = &call.ctx;
    // Unlike the sized provider, one call here sends the whole body, and done() writes the closing
    // chunk.
    call.res.set_chunked_content_provider(content_type, [text, fault, ctx](std::size_t, httplib::DataSink& sink) {
        const std::size_t half = text->size() / 2;
        if (fault.name == "close-mid") {
            sink.write(text->data(), half);
            return false;  // the connection drops without the last chunk
        }
        if (fault.name == "stall-mid") {
            // With 5 bytes, 2 go before the stall and 3 after it.
            sink.write(text->data(), half);
            if (!ctx->pause(std::chrono::milliseconds(fault.stall_ms))) return false;
            sink.write(text->data() + half, text->size() - half);
            sink.done();
            return true;
        }
        if (fault.name == "drip-bytes") {
            // One byte at a time for `steps` bytes, then the rest at once.
            const std::size_t count = std::min(text->size(), static_cast<std::size_t>(std::max(0, fault.steps)));
            // With 3 steps and 10 bytes, three single bytes go out with a pause after each, then
            // the other 7 together. With 0 steps the whole text goes at once.
            for (std::size_t at = 0; at < count; ++at) {
                if (at > 0 && !ctx->pause(std::chrono::milliseconds(fault.drip_ms))) return false;
                if (!sink.write(text->data() + at, 1)) return false;
            }
            if (count > 0 && !ctx->pause(std::chrono::milliseconds(fault.drip_ms))) return false;
            if (count < text->size() && !sink.write(text->data() + count, text->size() - count)) return false;
            sink.done();
            return true;
        }
        const std::size_t steps = static_cast<std::size_t>(std::max(1, fault.steps));
        const std::size_t piece = std::max<std::size_t>(1, (text->size() + steps - 1) / steps);
        for (std::size_t at = 0; at < text->size(); at += piece) {
            if (at > 0 && !ctx->pause(std::chrono::milliseconds(fault.drip_ms))) return false;
            if (!sink.write(text->data() + at, std::min(piece, text->size() - at))) return false;
        }
        sink.done();
        return true;
    });
}

void send_json(Call& call, const ojson& value, int status) {
    send_bytes(call, spoiled_text(value, call.fault), "application/json", status);
}

std::optional<ojson> json_body(Call& call) {
    // With exceptions off, unreadable text gives a discarded value, which is no object either and
    // gets the same 400.
    ojson body = ojson::parse(call.req.body, nullptr, false);
    if (!body.is_object()) {
        send_error(call, 400, "invalid_request", "the body is not a JSON object");
        return std::nullopt;
    }
    return body;
}

// An empty result means the 401 is already written, so the caller just returns.
std::optional<Device> authorize(Call& call) {
    std::string token = bearer_token(call.req);
    {
        std::lock_guard lock(call.ctx.store.mutex);
        if (Device* device = call.ctx.store.device_by_token(token)) {
            device->last_seen_at = now_text();
            // Returned as a copy, because the pointer into the store may be used only while the
            // lock is held.
            return *device;
        }
    }
    send_error(call, 401, "signed_out", "this computer is not signed in");
    return std::nullopt;
}

// A value of another type counts as absent; an empty string is still a value.
std::optional<std::string> text_field(const ojson& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string trim(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    auto begin = text.find_first_not_of(space);
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(space);
    return text.substr(begin, end - begin + 1);
}

std::size_t char_count(const std::string& text) {
    std::size_t n = 0;
    // Counts every byte that does not continue a UTF-8 character: "é" is C3 A9 and counts as 1.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

httplib::Server::Handler route(Context& ctx, Handler handler) {
    // The handler is copied but the Context is held by reference, so it must outlive the server.
    return [&ctx, handler](const httplib::Request& req, httplib::Response& res) {
        // Comes before the faults, so requests that a fault answers are recorded too.
        record_body(req);
        Call call{ctx, req, res, fault_of(ctx, req)};
        if (call.fault) log_line(fmt::format("fault {} for {} {}", call.fault->name, req.method, req.path));
        if (call.has_fault("unauthorized-empty")) {
            res.status = 401;
            return;
        }
        if (call.has_fault("unavailable-empty")) {
            res.status = 503;
            return;
        }
        if (call.has_fault("unavailable-json")) return send_error(call, 503, "unavailable", "the service is resting");
        if (call.has_fault("internal-json")) return send_error(call, 500, "internal", "something broke inside");
        if (call.has_fault("redirect")) {
            std::string host = req.get_header_value("Host");
            res.status = 302;
            res.set_header("Location", "http://" + host + "/_test/redirect-target");
            return;
        }
        if (call.has_fault("stall")) {
            // Nothing at all until the client gives up (or the stall ends).
            if (!ctx.pause(std::chrono::milliseconds(call.fault->stall_ms))) return;
            res.status = 503;
            return;
        }
        handler(call);
        // Before the answer goes out: a client that got its token finds it kept.
        save_state_if_changed(ctx);
    };
}

}  // namespace standin
