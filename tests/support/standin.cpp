#include "support/standin.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

namespace kavo::test {

namespace {

// Output is thrown away, so a failure names just the command; running it by hand shows the reason.
void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

}  // namespace

Standin& Standin::shared() {
    // Started at the first call and kept until the program ends, so tests using it share one
    // process and whatever state that holds.
    static Standin instance;
    return instance;
}

Standin::Standin() {
    // The certificate files must exist first, because start() passes their paths to the service.
    make_certificates();
    start();
}

Standin::Standin(std::filesystem::path releases_dir, std::filesystem::path state_file)
    : releases_dir_(std::move(releases_dir)), state_file_(std::move(state_file)) {
    make_certificates();
    start();
}

Standin::~Standin() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Waiting after the signal reaps the child, and makes sure it has ended before `dir_`,
        // which holds its certificates and log, is destroyed.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

void Standin::make_certificates() {
    const std::string d = dir_.path().string();
    // Three steps that build on each other: a self-signed authority, then a server key with its
    // signing request, then the authority's signature on that request. Two days of validity are
    // ample for a test run.
    run(fmt::format("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
                    "-keyout {0}/ca.key -out {0}/ca.pem -subj '/CN=Kavo Test CA' "
                    "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign",
                    d));
    run(fmt::format("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                    "-keyout {0}/server.key -out {0}/server.csr -subj '/CN=localhost'",
                    d));
    // Clients compare the host they dial with these names, so the loopback addresses are listed
    // beside localhost. "IP:::1" is the prefix "IP:" followed by the IPv6 address ::1.
    write_file(dir_ / "server.ext",
               "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\nbasicConstraints=CA:FALSE\n"
               "extendedKeyUsage=serverAuth\n");
    run(fmt::format("openssl x509 -req -in {0}/server.csr -CA {0}/ca.pem -CAkey {0}/ca.key -CAcreateserial "
                    "-days 2 -out {0}/server.pem -extfile {0}/server.ext",
                    d));
}

void Standin::start() {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    // Named strings, because `argv` stores bare pointers into them; the c_str() of a temporary
    // would dangle by the time of execv().
    const std::string cert = (dir_ / "server.pem").string();
    const std::string key = (dir_ / "server.key").string();
    const std::string log = (dir_ / "standin.log").string();
    const std::string releases = releases_dir_.string();
    const std::string state = state_file_.string();
    // Made before the fork: the child only calls what is safe after one.
    std::vector<const char*> argv = {KAVO_STANDIN_SERVICE, "--port", "0", "--tls-port", "0", "--tls-cert",
                                     cert.c_str(), "--tls-key", key.c_str(), "--log-file", log.c_str(),
                                     "--code-interval", "0"};
    if (!releases.empty()) argv.insert(argv.end(), {"--releases-dir", releases.c_str()});
    if (!state.empty()) argv.insert(argv.end(), {"--state-file", state.c_str()});
    // execv() finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // The child's standard output becomes the pipe. If execv() fails, _exit() leaves without
    // running the exit handlers and static destructors copied from the test program, and the
    // parent finds the pipe ended without addresses.
    if (pid_ == 0) {
        // Ends with the test program, also when that one crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(out[1], STDOUT_FILENO);
        // If /dev/null cannot be opened, the child keeps the test program's error output.
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execv(KAVO_STANDIN_SERVICE, const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent's copy of the write end had to be closed first: while it was open, a child that
    // died early would never show as end of file, and fgets() would block.
    FILE* lines = ::fdopen(out[0], "r");
    char buf[256];
    while ((https_url_.empty() || http_url_.empty()) && std::fgets(buf, sizeof buf, lines)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const std::string prefix = "listening ";
        if (line.rfind(prefix, 0) != 0) continue;
        std::string url = line.substr(prefix.size());
        (url.rfind("https://", 0) == 0 ? https_url_ : http_url_) = url;
    }
    // Closes the descriptor under it too, so `out[0]` needs no close of its own.
    std::fclose(lines);
    if (https_url_.empty() || http_url_.empty()) throw std::runtime_error("the stand-in service did not start");
}

service::ServiceClient Standin::client(net::HttpSettings settings, std::string base_url) const {
    // Replaces any bundle the caller set, since the server's certificate is signed by the test
    // authority, which the system does not know. An empty `base_url` means the service's HTTPS
    // address.
    settings.ca_bundle = ca_file();
    auto made = service::make_service_client(base_url.empty() ? https_url_ : base_url, "9.8.7", settings);
    if (!made) throw std::runtime_error(made.error());
    return *made;
}

// Sends one control request and parses the answer. A request that fails to go through throws,
// while an empty or unreadable body gives null, which suits calls such as queue_fault() that
// ignore the result.
ordered_json Standin::control(net::Method method, const std::string& path, const std::optional<json>& body) {
    if (!control_client_) control_client_ = client();
    auto built = service::build_request(*control_client_, method, path, std::nullopt);
    if (body) built.request.set_json_body(*body);
    auto answer = service::send_request(built.request, "test control", built.request_id);
    if (!answer) throw std::runtime_error("control call failed: " + answer.error().text());
    auto text = answer->read_all();
    if (!text || text->empty()) return nullptr;
    return ordered_json::parse(*text);
}

void Standin::queue_fault(const json& fault) { control(net::Method::post, "/_test/faults", fault); }
void Standin::clear_faults() { control(net::Method::del, "/_test/faults"); }

std::string Standin::sign_in_code(const std::string& email) {
    // An answer without a text under "code" throws here, at the conversion.
    return control(net::Method::get, "/_test/sign-in-codes?email=" + email)["code"].get<std::string>();
}

// Registers an account as an app would and returns its session token. The first post asks for a
// code, which sign_in_code() then reads through the control path in place of a mailbox, so the
// order of the two posts matters.
std::string Standin::sign_up(const std::string& email) {
    if (!control_client_) control_client_ = client();
    const service::ServiceClient& service = *control_client_;
    auto post = [&](const std::string& path, const json& body) {
        auto built = service::build_request(service, net::Method::post, path, std::nullopt);
        built.request.set_json_body(body);
        auto answer = service::send_request(built.request, "test sign up", built.request_id);
        if (!answer) throw std::runtime_error("sign-up failed: " + answer.error().text());
        auto text = answer->read_all();
        // An empty body becomes a null value, which the first post below ignores; for the second,
        // at("token") then throws.
        return text && !text->empty() ? json::parse(*text) : json();
    };
    post("/api/v1/sign-in/codes", {{"email", email}, {"language", "en"}, {"purpose", "REGISTER"}});
    json computer = {{"appVersion", "9.8.7"}, {"deviceName", "test box"}, {"platform", "linux"}};
    json signed_in = post("/api/v1/sign-in/register", {{"code", sign_in_code(email)},
                                                        {"computer", computer},
                                                        {"email", email},
                                                        {"language", "en"},
                                                        {"nickname", "Tester"},
                                                        {"password", "correct horse"}});
    return signed_in.at("token").get<std::string>();
}

ordered_json Standin::requests_with_id(const std::string& request_id) {
    return control(net::Method::get, "/_test/requests?requestId=" + request_id);
}

int Standin::redirect_hits() { return control(net::Method::get, "/_test/redirect-hits")["hits"].get<int>(); }

}  // namespace kavo::test
