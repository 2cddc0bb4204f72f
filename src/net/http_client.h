#pragma once
// The one libcurl client of the process: HTTP/1.1 and HTTP/2 over the system's
// TLS and trust store, the environment's proxy variables (or none), a connect
// time-out and a read time-out, and an overall limit only where a request
// asks for one.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/request.h"
#include "net/response.h"
#include "base/expected.h"

namespace kavo::net {

struct HttpSettings {
    std::chrono::seconds connect_timeout{20};
    // A request fails when nothing arrives (and nothing is sent) for this
    // long: every byte counts, with no averaged speed limit. Nothing limits a
    // request as a whole, so an answer that keeps coming, however slowly, is
    // never cut.
    std::chrono::seconds read_timeout{120};
    bool bypass_proxy = false;
    // The schemes requests may use, as libcurl names them ("https" for a
    // client that must never speak in the clear).
    std::string protocols = "http,https";
    // A CA bundle file used in place of the system's default bundle file;
    // empty for the system store alone. The environment variable
    // KAVO_CA_BUNDLE fills it when it is empty (tests trust their own CA).
    std::string ca_bundle;
};

struct TransferPool;

class HttpClient {
public:
    static Expected<std::shared_ptr<HttpClient>, std::string> create(HttpSettings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const HttpSettings& settings() const { return settings_; }

    // Sends the request and waits for the final answer's status and headers;
    // the body is then read from the response as it arrives.
    Expected<Response, TransferFailure> send(const Request& request);

private:
    explicit HttpClient(HttpSettings settings);

    HttpSettings settings_;
    std::shared_ptr<TransferPool> pool_;
};

}  // namespace kavo::net
