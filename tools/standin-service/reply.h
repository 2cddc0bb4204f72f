#pragma once
// How the stand-in answers: the fault a request asked for (header
// "X-Standin-Fault" or the queue filled through /_test/faults), the faults
// every route shares, JSON answers that can be spoiled on purpose, and the
// bearer-token check.
#include <functional>
#include <optional>
#include <string>

#include <httplib.h>

#include "context.h"
#include "store.h"

namespace standin {

struct Call {
    Context& ctx;
    const httplib::Request& req;
    httplib::Response& res;
    std::optional<Fault> fault;

    bool has_fault(const char* name) const { return fault && fault->name == name; }
    // The caller's X-Request-Id, or one of the service's own.
    std::string request_id() const;
};

using Handler = std::function<void(Call&)>;

// Picks the fault, answers the shared ones (empty 401, 503 with or without a
// body, 500, redirect, stall), else runs `handler`.
httplib::Server::Handler route(Context& ctx, Handler handler);

void send_error(Call& call, int status, const std::string& code, const std::string& message);
// JSON text of `value`, spoiled by "duplicate-key", "missing-field" or
// "wrong-type", and sent slowly, cut off or stalled half-way when the fault
// says so.
void send_json(Call& call, const ojson& value, int status = 200);
// Sends bytes as they are, subject to the same drip, cut and stall faults.
void send_bytes(Call& call, std::string bytes, const std::string& content_type, int status = 200);
// The body as a JSON object, or a 400 "invalid_request" answer and none.
std::optional<ojson> json_body(Call& call);
// The signed-in computer behind the bearer token (a copy), or a 401
// "signed_out" answer and none.
std::optional<Device> authorize(Call& call);
// The bearer token of the request, empty without one.
std::string bearer_token(const httplib::Request& req);

// A text field of a JSON object, or none when missing or not text.
std::optional<std::string> text_field(const ojson& object, const char* key);
std::string trim(const std::string& text);
std::size_t char_count(const std::string& text);

}  // namespace standin
