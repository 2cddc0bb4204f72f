#pragma once
// A bare HTTP/1.1 listener on loopback that keeps each request exactly as it
// arrived (header order included) and answers every one with the same canned
// bytes, over plain HTTP or TLS. For what the stand-in cannot show: the order
// of headers on the wire, and answers no well-behaved server would give.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavo::test {

class RawHttpServer {
public:
    explicit RawHttpServer(std::string answer);
    // Over TLS with this certificate and key (PEM files).
    RawHttpServer(std::string answer, const std::string& cert_file, const std::string& key_file);
    ~RawHttpServer();

    std::string base_url() const;
    // Sends the `count` bytes from `from` of each answer one at a time, `every`
    // apart (the rest at once).
    void drip(std::size_t from, std::size_t count, std::chrono::milliseconds every);
    std::vector<std::string> requests() const;  // request heads and bodies, in order

private:
    void listen_on_loopback();
    void serve();

    std::string answer_;
    std::size_t drip_from_ = 0;
    std::size_t drip_count_ = 0;
    std::chrono::milliseconds drip_every_{0};
    void* tls_ = nullptr;  // SSL_CTX*, when serving HTTPS
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace kavo::test
