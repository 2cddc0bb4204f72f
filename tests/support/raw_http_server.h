#pragma once
// A bare HTTP/1.1 listener on loopback that keeps each request exactly as it
// arrived (header order included) and answers every one with the same canned
// bytes. For what the stand-in cannot show: the order of headers on the wire,
// and answers no well-behaved server would give.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavo::test {

class RawHttpServer {
public:
    explicit RawHttpServer(std::string answer);
    ~RawHttpServer();

    std::string base_url() const;
    std::vector<std::string> requests() const;  // request heads and bodies, in order

private:
    void serve();

    std::string answer_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace kavo::test
