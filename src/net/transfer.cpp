/*
 * Runs one libcurl request on a multi handle borrowed from the pool. await_head and next_chunk
 * both loop over step, which lets libcurl work and then waits for the socket; during that work
 * libcurl's callbacks fill the headers, the pending body bytes and the time of the last activity.
 * Callers loop because a step may end with nothing new. Another thread touches a transfer only
 * through its WakeTarget, which interrupts the wait so that the cancelled state is seen.
 */
#include "net/transfer.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "base/cancel_handle.h"

namespace kavo::net {

namespace {

// libcurl names the kind of data it is about to use, and each kind has its own mutex, so DNS
// lookups do not hold up TLS sessions.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<TransferPool*>(user)->share_locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) {
    static_cast<TransferPool*>(user)->share_locks[data].unlock();
}

constexpr std::size_t IDLE_MULTIS = 8;
// The longest single wait; socket activity or a wake ends it sooner.
constexpr int POLL_MILLIS = 1000;

}  // namespace

TransferPool::TransferPool() {
    share = curl_share_init();
    // The pool still works without a share: the destructor checks for null.
    if (!share) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

TransferPool::~TransferPool() {
    // Each Transfer holds the pool by shared_ptr, so no borrowed handle is still out when this
    // runs.
    for (CURLM* multi : idle_) curl_multi_cleanup(multi);
    if (share) curl_share_cleanup(share);
}

CURLM* TransferPool::take() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            // The handle returned last is reused first, as its cached connections are the
            // likeliest to be still open.
            CURLM* multi = idle_.back();
            idle_.pop_back();
            return multi;
        }
    }
    return curl_multi_init();
}

void TransferPool::give_back(CURLM* multi) {
    if (!multi) return;
    {
        std::lock_guard lock(mutex_);
        if (idle_.size() < IDLE_MULTIS) {
            idle_.push_back(multi);
            return;
        }
    }
    // Reached when eight handles are already idle; closing its connections happens outside the
    // lock so other requests need not wait.
    curl_multi_cleanup(multi);
}

void WakeTarget::wake() {
    // Held during the wakeup so the destructor cannot hand the multi handle back in the middle of
    // it.
    std::lock_guard lock(mutex);
    if (multi) curl_multi_wakeup(multi);
}

Transfer::Transfer(std::shared_ptr<TransferPool> pool, CURLM* multi, CURL* easy, curl_slist* headers,
                   std::shared_ptr<CancelHandle> cancel, std::chrono::milliseconds read_timeout)
    : pool_(std::move(pool)),
      multi_(multi),
      easy_(easy),
      header_list_(headers),
      cancel_(std::move(cancel)),
      read_timeout_(read_timeout),
      last_data_(std::chrono::steady_clock::now()) {
    if (cancel_ && multi_) {
        wake_ = std::make_shared<WakeTarget>();
        wake_->multi = multi_;
        // The waker captures the target, not the transfer, so a wake arriving during or after
        // destruction finds a live object with a null handle.
        cancel_->set_waker([target = wake_] { target->wake(); });
    }
}

Transfer::~Transfer() {
    // The order matters: the target is emptied first so no wake reaches a returned handle, the
    // easy handle leaves the multi before it is cleaned up, and the header list, which libcurl
    // does not copy, is freed after the easy handle that uses it. The multi goes back last, with
    // nothing attached.
    if (wake_) {
        std::lock_guard lock(wake_->mutex);
        wake_->multi = nullptr;
    }
    if (cancel_) cancel_->clear_waker();
    if (added_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (header_list_) curl_slist_free_all(header_list_);
    pool_->give_back(multi_);
}

bool Transfer::cancelled() const { return cancel_ && cancel_->cancelled(); }

TransferFailure Transfer::failure_text(CURLcode code) const {
    // libcurl's detailed message is preferred; the general text for the code stands in when the
    // buffer is empty.
    if (error_buffer_[0] != '\0') return {error_buffer_, false};
    return {curl_easy_strerror(code), false};
}

// Returns the full byte count on every path, since libcurl aborts the transfer on any other value.
std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    self->last_data_ = std::chrono::steady_clock::now();
    if (self->head_done_) return n;  // trailers
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A blank line ends a head. After a 103, head_done_ stays false and the next status line
    // clears the 103's headers, so only the final answer's remain.
    if (line.empty()) {
        long code = 0;
        curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &code);
        // A 1xx head is followed by the real one.
        if (code >= 200) {
            self->status_ = static_cast<std::uint16_t>(code);
            self->head_done_ = true;
        }
        return n;
    }
    if (line.substr(0, 5) == "HTTP/") {
        self->headers_.clear();
        return n;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string name(line.substr(0, colon));
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    self->headers_.emplace_back(std::move(name), std::string(value));
    return n;
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    self->last_data_ = std::chrono::steady_clock::now();
    // Several calls may add up before next_chunk takes them all as one piece.
    self->pending_.append(data, size * count);
    return size * count;
}

int Transfer::on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* self = static_cast<Transfer*>(user);
    // The counters are running totals, so only a change means that bytes moved; a call with equal
    // values must not extend the time-out.
    if (received != self->received_ || sent != self->sent_) {
        self->received_ = received;
        self->sent_ = sent;
        self->last_data_ = std::chrono::steady_clock::now();
    }
    return 0;
}

Expected<Unit, TransferFailure> Transfer::step(bool want_head) {
    if (cancelled()) return unexpected(TransferFailure{"the request was cancelled", true});
    if (!added_) {
        if (!multi_) return unexpected(TransferFailure{"could not start the request", false});
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            return unexpected(TransferFailure{"could not start the request", false});
        }
        added_ = true;
        // The silence is counted from the start of the transfer, not from the construction of the
        // object.
        last_data_ = std::chrono::steady_clock::now();
    }
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi_, &running);
    if (mc != CURLM_OK) return unexpected(TransferFailure{curl_multi_strerror(mc), false});
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
            finished_ = true;
            result_ = msg->data.result;
        }
    }
    // Checked before the time-out, so data that has arrived is delivered even after a long
    // silence.
    if (finished_ || (want_head ? head_done_ : !pending_.empty())) return Unit{};
    auto silent = std::chrono::steady_clock::now() - last_data_;
    if (silent >= read_timeout_) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(silent).count();
        return unexpected(TransferFailure{fmt::format("no data arrived for {} ms", ms), false});
    }
    // Rounded up so that a remainder of 0.4 ms waits 1 ms instead of spinning on 0. With a 120 s
    // time-out, 5 s of silence polls for 1000 ms and 119.7 s for 300 ms.
    auto remaining = std::chrono::ceil<std::chrono::milliseconds>(read_timeout_ - silent).count();
    int events = 0;
    mc = curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::min<long long>(POLL_MILLIS, remaining)), &events);
    if (mc != CURLM_OK) return unexpected(TransferFailure{curl_multi_strerror(mc), false});
    // libcurl hands over the head only in whole lines and counts no head
    // bytes as progress: before the head is complete, the connection being
    // ready to read (a byte arrived) is what keeps the request alive.
    if (events > 0 && !head_done_) last_data_ = std::chrono::steady_clock::now();
    if (cancelled()) return unexpected(TransferFailure{"the request was cancelled", true});
    return Unit{};
}

Expected<Unit, TransferFailure> Transfer::await_head() {
    while (!head_done_) {
        if (finished_) {
            if (result_ != CURLE_OK) return unexpected(failure_text(result_));
            long code = 0;
            curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
            // The transfer can end well with no final head seen, so libcurl's own status decides.
            if (code < 200) return unexpected(TransferFailure{"the server sent no answer", false});
            status_ = static_cast<std::uint16_t>(code);
            head_done_ = true;
            break;
        }
        auto r = step(true);
        if (!r) return r;
    }
    return Unit{};
}

Expected<std::optional<std::string>, TransferFailure> Transfer::next_chunk() {
    while (true) {
        if (cancelled()) return unexpected(TransferFailure{"the request was cancelled", true});
        // Pending bytes go out before the finished state is looked at, so what arrived ahead of
        // the end or of a failure is not lost. The exchange leaves the buffer empty for the next
        // step.
        if (!pending_.empty()) return std::optional<std::string>(std::exchange(pending_, std::string()));
        if (finished_) {
            if (result_ != CURLE_OK) return unexpected(failure_text(result_));
            return std::optional<std::string>();
        }
        auto r = step(false);
        if (!r) return unexpected(std::move(r.error()));
    }
}

}  // namespace kavo::net
