#pragma once
// One libcurl transfer driven through its own multi handle, so that a cancel
// can wake it with curl_multi_wakeup and stop it at once.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "net/response.h"
#include "base/expected.h"

namespace kavo {
class CancelHandle;
}

namespace kavo::net {

// Shared TLS sessions and DNS answers, and idle multi handles whose
// connection caches keep connections open for the next request.
struct TransferPool {
    TransferPool();
    ~TransferPool();
    CURLM* take();
    void give_back(CURLM* multi);

    CURLSH* share = nullptr;
    std::mutex share_locks[CURL_LOCK_DATA_LAST];

private:
    std::mutex mutex_;
    std::vector<CURLM*> idle_;
};

// What a cancel handle wakes; emptied before the multi handle goes back.
struct WakeTarget {
    std::mutex mutex;
    CURLM* multi = nullptr;
    void wake();
};

class Transfer {
public:
    Transfer(std::shared_ptr<TransferPool> pool, CURLM* multi, CURL* easy, curl_slist* headers,
             std::shared_ptr<CancelHandle> cancel, std::chrono::milliseconds read_timeout);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Starts the transfer and waits for the final answer's head.
    Expected<Unit, TransferFailure> await_head();
    Expected<std::optional<std::string>, TransferFailure> next_chunk();

    std::uint16_t status() const { return status_; }
    std::vector<std::pair<std::string, std::string>> take_headers() { return std::move(headers_); }

    char* error_buffer() { return error_buffer_; }
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    // libcurl's transfer progress: bytes received or sent since the last call
    // keep the request alive.
    static int on_progress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent);

private:
    // One round: perform, collect a finished result, or wait for the socket.
    Expected<Unit, TransferFailure> step(bool want_head);
    TransferFailure failure_text(CURLcode code) const;
    bool cancelled() const;

    std::shared_ptr<TransferPool> pool_;
    CURLM* multi_;
    CURL* easy_;
    curl_slist* header_list_;
    std::shared_ptr<CancelHandle> cancel_;
    std::shared_ptr<WakeTarget> wake_;
    // When a byte last came or went: a silence of the read time-out ends the
    // request, judged on every byte rather than on an averaged speed.
    std::chrono::milliseconds read_timeout_;
    std::chrono::steady_clock::time_point last_data_;
    curl_off_t received_ = 0;
    curl_off_t sent_ = 0;

    bool added_ = false;
    bool head_done_ = false;
    bool finished_ = false;
    CURLcode result_ = CURLE_OK;
    std::uint16_t status_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string pending_;
    char error_buffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace kavo::net
