/*
 * Serves one connection at a time on a thread of its own: accept, optional TLS handshake, read one
 * request, record it, send the canned answer, close. The constructors open the listener and start
 * that thread, and the destructor stops and joins it. The recorded requests and the drip settings
 * are shared with the test's thread and guarded by `mutex_`, while `stopping_` is atomic.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace kavo::test {

RawHttpServer::RawHttpServer(std::string answer) : answer_(std::move(answer)) { listen_on_loopback(); }

RawHttpServer::RawHttpServer(std::string answer, const std::string& cert_file, const std::string& key_file)
    : answer_(std::move(answer)) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("raw server: cannot load the certificate");
    }
    // Set before listening starts, because the serving thread reads `tls_` to choose between TLS
    // and plain HTTP.
    tls_ = ctx;
    listen_on_loopback();
}

void RawHttpServer::drip(std::size_t from, std::size_t count, std::chrono::milliseconds every) {
    std::lock_guard lock(mutex_);
    drip_from_ = from;
    drip_count_ = count;
    drip_every_ = every;
}

void RawHttpServer::listen_on_loopback() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname() below reads back which one, for
    // base_url().
    addr.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0) {
        throw std::runtime_error("raw server: cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the listener and the port are settled.
    thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
    stopping_ = true;
    // The thread must have ended before the listener is closed and the TLS context freed, since it
    // uses both.
    thread_.join();
    ::close(listener_);
    if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::string RawHttpServer::base_url() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::vector<std::string> RawHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawHttpServer::serve() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms limit makes an idle loop look at `stopping_` again soon, so the destructor is
        // not held up.
        if (::poll(&p, 1, 50) <= 0) continue;
        int conn = ::accept(listener_, nullptr, nullptr);
        if (conn < 0) continue;
        // A client that stays silent for two seconds ends the read, so it cannot block the single
        // thread for good.
        timeval limit{2, 0};
        ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        SSL* ssl = nullptr;
        if (tls_) {
            ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
            SSL_set_fd(ssl, conn);
            if (SSL_accept(ssl) != 1) {
                SSL_free(ssl);
                ::close(conn);
                continue;
            }
        }
        auto receive = [&](char* buf, int size) -> long {
            return ssl ? SSL_read(ssl, buf, size) : ::recv(conn, buf, static_cast<std::size_t>(size), 0);
        };
        std::string data;
        char buf[4096];
        std::size_t need = std::string::npos;
        while (true) {
            long n = receive(buf, sizeof buf);
            if (n <= 0) break;
            data.append(buf, static_cast<std::size_t>(n));
            auto head_end = data.find("\r\n\r\n");
            if (head_end == std::string::npos) continue;
            // The full size is worked out once, when the blank line has arrived. With the head
            // ending at 100 and a length of 5, `need` is 100 + 4 + 5 = 109. The 16 is the length
            // of "Content-Length: ", matched in exactly this spelling; without it the body counts
            // as empty.
            if (need == std::string::npos) {
                std::size_t length = 0;
                auto at = data.find("Content-Length: ");
                if (at != std::string::npos && at < head_end) length = std::strtoul(data.c_str() + at + 16, nullptr, 10);
                need = head_end + 4 + length;
            }
            if (data.size() >= need) break;
        }
        {
            // Recorded before the answer goes out, so a client that has its answer finds its
            // request in requests(). A request cut short is kept as far as it came.
            std::lock_guard lock(mutex_);
            requests_.push_back(data);
        }
        std::size_t from, count;
        std::chrono::milliseconds every;
        {
            std::lock_guard lock(mutex_);
            // Clamped to the answer: for 10 bytes, a drip of 5 from 8 becomes 2. The copy taken
            // here holds for this whole answer, so a later drip() affects the next one.
            from = std::min(drip_from_, answer_.size());
            count = std::min(drip_count_, answer_.size() - from);
            every = drip_every_;
        }
        // On a plain socket MSG_NOSIGNAL keeps a client that has hung up from ending the test
        // program with SIGPIPE.
        auto send_part = [&](std::size_t at, std::size_t size) {
            if (size == 0) return;
            if (ssl) SSL_write(ssl, answer_.data() + at, static_cast<int>(size));
            else ::send(conn, answer_.data() + at, size, MSG_NOSIGNAL);
        };
        send_part(0, from);
        for (std::size_t i = 0; i < count && !stopping_; ++i) {
            std::this_thread::sleep_for(every);
            send_part(from + i, 1);
        }
        send_part(from + count, answer_.size() - from - count);
        // Either branch tells the client that no more bytes follow, which an answer without a
        // length relies on.
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        } else {
            ::shutdown(conn, SHUT_WR);
        }
        ::close(conn);
    }
}

}  // namespace kavo::test
