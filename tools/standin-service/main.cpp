// kavo-standin-service: a local stand-in for Kavo's hosted service.
//
//   kavo-standin-service [--host 127.0.0.1] [--port N] [--tls-port N
//       --tls-cert cert.pem --tls-key key.pem] [--releases-dir DIR]
//       [--log-file FILE] [--code-interval SECONDS] [--state-file FILE]
//
// Port 0 takes any free port. For each listener it prints one line,
// "listening http://127.0.0.1:PORT" or "listening https://...", on stdout.
// Sign-in codes are written to its log (stderr and the log file). With
// --state-file, accounts and signed-in computers outlive the process.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "context.h"
#include "reply.h"
#include "routes.h"
#include "saved_state.h"

namespace {

using standin::Context;
using standin::Options;

void usage_and_exit(const char* why) {
    std::fprintf(stderr, "kavo-standin-service: %s\n", why);
    std::fprintf(stderr,
                 "usage: kavo-standin-service [--host H] [--port N] [--tls-port N --tls-cert F --tls-key F]\n"
                 "                            [--releases-dir D] [--log-file F] [--code-interval S]\n"
                 "                            [--state-file F]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_and_exit(("missing value for " + arg).c_str());
            return argv[++i];
        };
        auto number = [&]() {
            std::string v = value();
            try {
                return std::stoi(v);
            } catch (...) {
                usage_and_exit(("not a number: " + v).c_str());
            }
            return 0;
        };
        if (arg == "--host") o.host = value();
        else if (arg == "--port") o.http_port = number();
        else if (arg == "--tls-port") o.https_port = number();
        else if (arg == "--tls-cert") o.tls_cert = value();
        else if (arg == "--tls-key") o.tls_key = value();
        else if (arg == "--releases-dir") o.releases_dir = value();
        else if (arg == "--log-file") o.log_file = value();
        else if (arg == "--code-interval") o.code_interval = std::chrono::seconds(number());
        else if (arg == "--state-file") o.state_file = value();
        else usage_and_exit(("unknown option " + arg).c_str());
    }
    if (o.host != "127.0.0.1" && o.host != "::1" && o.host != "localhost") usage_and_exit("only loopback hosts");
    if (o.https_port >= 0 && (o.tls_cert.empty() || o.tls_key.empty())) usage_and_exit("--tls-port needs cert and key");
    if (o.http_port < 0 && o.https_port < 0) o.http_port = 8787;
    return o;
}

void seed(Context& ctx) {
    standin::ojson welcome = standin::ojson::object();
    welcome["id"] = "welcome-1";
    welcome["title"] = "Welcome to Kavo";
    welcome["body"] = "This is the local stand-in service.\nSign-in codes appear in its log.";
    welcome["startsAt"] = standin::now_text();
    ctx.store.announcements.push_back(welcome);
}

void configure(httplib::Server& server, Context& ctx, bool tls) {
    // Stalls and slow streams hold a worker each; keep plenty.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_payload_max_length(16 * 1024 * 1024);
    server.set_keep_alive_timeout(30);
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler([&ctx](const httplib::Request& req, httplib::Response&) {
        standin::record_request(ctx, req);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([&ctx](const httplib::Request& req, const httplib::Response& res) {
        standin::log_line(fmt::format("{} {} -> {}", req.method, req.path, res.status));
        // Also after the test-only calls, which change accounts outside the routes.
        standin::save_state_if_changed(ctx);
    });
    standin::add_account_routes(server, ctx);
    standin::add_sign_in_routes(server, ctx);
    standin::add_support_routes(server, ctx);
    standin::add_translation_routes(server, ctx);
    standin::add_update_routes(server, ctx, tls);
    standin::add_control_routes(server, ctx);
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    if (!options.log_file.empty()) standin::open_log_file(options.log_file);

    // Signals are taken by this thread alone, with sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Context ctx(options);
    seed(ctx);
    if (!options.state_file.empty()) {
        std::string why;
        if (!standin::load_saved_state(ctx.store, options.state_file, why)) usage_and_exit(why.c_str());
        standin::log_line(fmt::format("{} accounts and {} signed-in computers from {}", ctx.store.accounts.size(),
                                      ctx.store.devices.size(), options.state_file.string()));
    }

    std::vector<std::unique_ptr<httplib::Server>> servers;
    std::vector<std::string> urls;
    if (options.http_port >= 0) servers.push_back(std::make_unique<httplib::Server>());
    if (options.https_port >= 0) {
        auto tls = std::make_unique<httplib::SSLServer>(options.tls_cert.c_str(), options.tls_key.c_str());
        if (!tls->is_valid()) usage_and_exit("the TLS certificate or key cannot be used");
        servers.push_back(std::move(tls));
    }
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const bool tls = options.https_port >= 0 && i + 1 == servers.size();
        configure(*servers[i], ctx, tls);
        // Without the library's SO_REUSEPORT: a second stand-in on a port in
        // use fails at start instead of silently sharing its calls.
        servers[i]->set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        int wanted = tls ? options.https_port : options.http_port;
        int port = wanted == 0 ? servers[i]->bind_to_any_port(options.host)
                               : (servers[i]->bind_to_port(options.host, wanted) ? wanted : -1);
        if (port < 0) usage_and_exit(fmt::format("cannot listen on {}:{}", options.host, wanted).c_str());
        std::string host = options.host == "::1" ? "[::1]" : options.host;
        urls.push_back(fmt::format("{}://{}:{}", tls ? "https" : "http", host, port));
    }
    std::vector<std::thread> threads;
    for (auto& server : servers) threads.emplace_back([&server] { server->listen_after_bind(); });
    for (const auto& url : urls) {
        std::printf("listening %s\n", url.c_str());
        standin::log_line("listening " + url);
    }
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    standin::log_line("stopping");
    ctx.stop();
    // Idle keep-alive connections would hold the workers for their whole
    // time-out; nothing is left to save, so leave at once.
    std::fflush(nullptr);
    std::_Exit(0);
}
