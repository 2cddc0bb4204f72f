/*
 * Turns a Request into a configured libcurl handle and runs it until the response head is there.
 * create prepares libcurl, settles the CA bundle and gives the client a TransferPool, whose share
 * handle its requests have in common. send checks the request, sets the options, passes handle and
 * header list to a Transfer and waits for the head; the Transfer then moves into the Response and
 * so outlives the call.
 */
#include "net/http_client.h"

#include <cstdlib>

#include <curl/curl.h>
#include <fmt/format.h>

#include "net/transfer.h"
#include "base/cancel_handle.h"

namespace kavo::net {

namespace {

bool global_init_ok() {
    // Runs once per process, even with several threads; a failure is remembered and not tried
    // again.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

}  // namespace

HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings)) {}
HttpClient::~HttpClient() = default;

Expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpSettings settings) {
    if (!global_init_ok()) return unexpected(std::string("libcurl could not be initialised"));
    if (settings.ca_bundle.empty()) {
        // A bundle in the settings wins over the variable, and an empty variable counts as unset.
        // With neither, libcurl keeps its default.
        if (const char* env = std::getenv("KAVO_CA_BUNDLE"); env && *env) settings.ca_bundle = env;
    }
    std::shared_ptr<HttpClient> client(new HttpClient(std::move(settings)));
    client->pool_ = std::make_shared<TransferPool>();
    if (!client->pool_->share) return unexpected(std::string("libcurl could not share its caches"));
    return client;
}

Expected<Response, TransferFailure> HttpClient::send(const Request& request) {
    // Both checks come before any handle exists, so these returns have nothing to free.
    if (request.problem()) return unexpected(TransferFailure{*request.problem(), false});
    if (request.cancel() && request.cancel()->cancelled()) {
        return unexpected(TransferFailure{"the request was cancelled", true});
    }
    CURL* easy = curl_easy_init();
    if (!easy) return unexpected(TransferFailure{"could not start the request", false});

    curl_slist* list = nullptr;
    auto append = [&](const std::string& line) {
        // On failure curl_slist_append returns null and leaves the old list intact; assigning that
        // null would lose its head.
        if (curl_slist* next = curl_slist_append(list, line.c_str())) list = next;
    };
    for (const Header& h : request.headers()) append(h.name + ": " + h.value);
    // No "Expect: 100-continue" round trip before a body.
    append("Expect:");
    const bool sends_body = request.method() != Method::get && request.method() != Method::del;
    // A name with nothing after the colon removes libcurl's own header, here the form type it
    // would add to a POST.
    if (sends_body && !request.body()) append("Content-Type:");

    curl_easy_setopt(easy, CURLOPT_URL, request.url().c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, settings_.protocols.c_str());
    // Redirects are not followed: a 3xx comes back as the response itself.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Keeps a proxy's CONNECT headers out of on_header, where they would mix with the server's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // This option counts in seconds, the next one in milliseconds; a total of 0 means no limit.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings_.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout().count()));
    if (settings_.bypass_proxy) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    if (!settings_.ca_bundle.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.ca_bundle.c_str());
    curl_easy_setopt(easy, CURLOPT_SHARE, pool_->share);

    switch (request.method()) {
        case Method::get: curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L); break;
        case Method::post: curl_easy_setopt(easy, CURLOPT_POST, 1L); break;
        case Method::patch:
            // POST makes libcurl send a body; the custom request then changes only the verb.
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PATCH");
            break;
        case Method::del: curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    }
    if (sends_body || request.body()) {
        const std::string& body = request.body() ? *request.body() : std::string();
        // The size must be set before COPYPOSTFIELDS, which then copies that many bytes; without
        // it the body would end at its first zero byte. The copy is needed because body ends with
        // this block.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
        // A body would turn a GET into a POST; the method stays as asked.
        if (request.method() == Method::get) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    }

    // On the heap because the callbacks below hold its address, which stays the same when the
    // pointer moves into the Response.
    auto transfer = std::make_unique<Transfer>(pool_, pool_->take(), easy, list, request.cancel(),
                                               settings_.read_timeout);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_buffer());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    // Without this libcurl never calls on_progress.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());

    auto head = transfer->await_head();
    if (!head) return unexpected(std::move(head.error()));
    // Status and headers are taken before the return, since argument order is unspecified and
    // transfer may already be moved from.
    std::uint16_t status = transfer->status();
    auto headers = transfer->take_headers();
    return Response(std::move(transfer), status, std::move(headers));
}

}  // namespace kavo::net
