#pragma once
#include <httplib.h>

#include "context.h"

namespace standin {

void add_account_routes(httplib::Server& server, Context& ctx);
void add_sign_in_routes(httplib::Server& server, Context& ctx);
void add_support_routes(httplib::Server& server, Context& ctx);
void add_translation_routes(httplib::Server& server, Context& ctx);
void add_update_routes(httplib::Server& server, Context& ctx, bool tls);
// Test-only calls under "/_test/": codes, faults, replies, seeds, records.
void add_control_routes(httplib::Server& server, Context& ctx);
// Remembers each request's method, path and headers for /_test/requests.
void record_request(Context& ctx, const httplib::Request& req);
// Adds the body to that record once it has been read (the recording above
// happens before it is).
void record_body(const httplib::Request& req);

}  // namespace standin
