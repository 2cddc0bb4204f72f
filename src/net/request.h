#pragma once
// A request to the hosted service as build_request makes it: method, URL,
// headers in order, an optional body, and the first problem found while it
// was put together (reported when it is sent, never before).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace kavo {
class CancelHandle;
}

namespace kavo::net {

class HttpClient;

enum class Method { get, post, patch, del };
std::string_view method_name(Method method);

struct Header {
    std::string name;
    std::string value;
    // Kept out of every log line and error text.
    bool sensitive = false;
};

class Request {
public:
    Request(std::shared_ptr<HttpClient> client, Method method, std::string url);

    // A name that is not an HTTP token, or a value holding a byte below 32
    // other than tab, or 127, makes the request unsendable.
    void add_header(std::string name, std::string value, bool sensitive = false);
    // Compact JSON with sorted keys, content type "application/json".
    void set_json_body(const json& body);
    void set_body(std::string bytes, std::string content_type);
    // Cancelling the handle stops the request at once, also mid-stream.
    void set_cancel(std::shared_ptr<CancelHandle> cancel) { cancel_ = std::move(cancel); }
    // The request as a whole must end within this; zero for no limit.
    void set_total_timeout(std::chrono::milliseconds limit) { total_timeout_ = limit; }
    // Records a problem; the first one wins.
    void fail(std::string problem);

    Method method() const { return method_; }
    const std::string& url() const { return url_; }
    const std::vector<Header>& headers() const { return headers_; }
    const std::optional<std::string>& body() const { return body_; }
    const std::optional<std::string>& problem() const { return problem_; }
    const std::shared_ptr<CancelHandle>& cancel() const { return cancel_; }
    std::chrono::milliseconds total_timeout() const { return total_timeout_; }
    const std::shared_ptr<HttpClient>& client() const { return client_; }

private:
    std::shared_ptr<HttpClient> client_;
    Method method_;
    std::string url_;
    std::vector<Header> headers_;
    std::optional<std::string> body_;
    std::optional<std::string> problem_;
    std::shared_ptr<CancelHandle> cancel_;
    std::chrono::milliseconds total_timeout_{0};
};

// Whether a header value would be refused (control characters other than tab).
bool has_forbidden_header_byte(std::string_view value);

}  // namespace kavo::net
