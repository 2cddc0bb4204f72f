#pragma once
// The stand-in's in-memory service: accounts, signed-in computers and their
// tokens, one-time codes, support threads with pictures, announcements, and
// the queue of faults tests asked for.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin {

using ojson = nlohmann::ordered_json;

struct Account {
    std::string id;
    std::string email;
    std::string nickname;
    std::optional<std::string> password;
    bool banned = false;
    std::optional<std::string> banned_reason;
};

struct Device {
    std::string id;
    std::string account_id;
    std::string token;
    std::string name;
    std::string platform;
    std::string signed_in_at;
    std::string last_seen_at;
};

struct Code {
    std::string code;
    std::string purpose;
    std::chrono::steady_clock::time_point sent_at;
};

struct Message {
    std::string id;
    std::string author;
    std::string body;
    std::vector<std::string> pictures;
    std::string created_at;
};

struct Thread {
    std::vector<Message> messages;
    std::size_t read_upto = 0;  // messages before this index have been read
};

struct Picture {
    std::string account_id;
    std::string content_type;
    std::string bytes;
};

// A misbehaviour a test asked for, with its knobs.
struct Fault {
    std::string name;
    int drip_ms = 200;
    int steps = 8;
    int stall_ms = 30000;
    std::string drop_key;    // missing-field: this key, else the first one
    std::string error_code;  // error-event: this code, else "busy"
};

struct QueuedFault {
    Fault fault;
    std::string path_prefix;  // empty: any path
    int times = 1;
};

// Random ids and tokens from OpenSSL's generator.
std::string random_hex(std::size_t bytes);
std::string now_text();

class Store {
public:
    std::mutex mutex;  // held by routes while they read or change the state
    std::map<std::string, Account> accounts;          // by id
    std::map<std::string, Device> devices;            // by id
    std::map<std::string, Code> codes;                // by e-mail
    std::map<std::string, Thread> threads;            // by account id
    std::map<std::string, Picture> pictures;          // by id
    std::vector<ojson> announcements;
    std::vector<ojson> signed_out_messages;
    std::vector<QueuedFault> faults;

    Account* account_by_email(const std::string& email);
    Device* device_by_token(const std::string& token);
    // Signs a computer in: a new device entry with a fresh token.
    Device& sign_in(const Account& account, const ojson& computer);
    Account& create_account(const std::string& email, const std::string& nickname);
    // The first queued fault for this path, used up once.
    std::optional<Fault> take_fault(const std::string& path);
};

ojson account_view(const Account& account);

}  // namespace standin
