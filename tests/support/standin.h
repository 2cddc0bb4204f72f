#pragma once
// The local stand-in service, started once per test program on loopback with
// an HTTPS listener (certificate from a test CA made on the spot) and a plain
// HTTP one. Clients made here trust the test CA.
#include <optional>
#include <string>

#include "service/api.h"
#include "base/json.h"
#include "support/temp_dir.h"

namespace kavo::test {

class Standin {
public:
    // Started on first use; stopped when the test program ends.
    static Standin& shared();
    // A separate one, serving releases from `releases_dir` (none when empty)
    // and keeping its accounts and computers in `state_file` (none when empty).
    explicit Standin(std::filesystem::path releases_dir, std::filesystem::path state_file = {});
    ~Standin();

    const std::string& https_url() const { return https_url_; }
    const std::string& http_url() const { return http_url_; }
    std::string ca_file() const { return (dir_ / "ca.pem").string(); }
    // The server certificate (for localhost, 127.0.0.1 and ::1) and its key.
    std::string cert_file() const { return (dir_ / "server.pem").string(); }
    std::string key_file() const { return (dir_ / "server.key").string(); }
    std::string log_text() const { return read_file(dir_ / "standin.log"); }

    // A client for `base_url` (the HTTPS listener by default) that trusts
    // the test CA.
    service::ServiceClient client(net::HttpSettings settings = {}, std::string base_url = {}) const;

    // Test-only calls of the stand-in.
    void queue_fault(const json& fault);
    void clear_faults();
    std::string sign_in_code(const std::string& email);
    // A new account with a password, signed in: answers the token.
    std::string sign_up(const std::string& email);
    // The requests the stand-in received with this X-Request-Id.
    ordered_json requests_with_id(const std::string& request_id);
    int redirect_hits();

    // GET or POST a control path, answering the parsed body (null if none).
    ordered_json control(net::Method method, const std::string& path, const std::optional<json>& body = {});

private:
    Standin();
    void make_certificates();
    std::filesystem::path releases_dir_;
    std::filesystem::path state_file_;
    void start();

    TempDir dir_{"kavo-standin"};
    int pid_ = -1;
    std::optional<service::ServiceClient> control_client_;
    std::string https_url_;
    std::string http_url_;
};

}  // namespace kavo::test
