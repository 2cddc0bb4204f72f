/*
 * Builds JSONL session files whose text, sizes and ids come from a seeded random source.
 * generate_claude_sessions picks the paths and gives each file its own seed, then
 * write_claude_session appends whole turns until the requested size is reached. Shapes supplies
 * the random values, while SessionWriter turns them into records, each serialized as one line.
 * Records are chained through parent_, so each one has to be finished before the next is begun.
 */
#include "session_generator.h"

#include <cmath>
#include <fstream>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace kavo::bench {

namespace {

using ojson = nlohmann::ordered_json;

// All random draws share one engine, so adding, removing or reordering a draw changes everything
// generated after it for the same seed.
class Shapes {
public:
    Shapes(std::uint64_t seed, std::uint64_t max_line) : random_(seed), max_line_(max_line) {}

    // Pareto lengths: most are short, a few are huge.
    std::size_t heavy_length(double smallest, double alpha) {
        std::uniform_real_distribution<double> u(1e-9, 1.0);
        // Inverse sampling: with smallest 300 and alpha 1.0, u = 0.5 gives 600 and u = 0.01 gives
        // 30000. A lower alpha makes huge values more frequent. The lower bound of 1e-9 on u keeps
        // the division away from zero.
        double x = smallest / std::pow(u(random_), 1.0 / alpha);
        // The cap is applied while the value is still a double, because converting one too large
        // for size_t is undefined.
        return static_cast<std::size_t>(std::min<double>(x, static_cast<double>(max_line_)));
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    // Yields 0 to n - 1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Appends whole words until length is reached, so the result may run past it by part of a
    // word. Cutting at the exact byte could split a multi-byte character, and dump() throws on
    // invalid UTF-8.
    std::string prose(std::size_t length) {
        static const char* words[] = {"the", "cart", "total", "applies", "discount", "and", "tests", "pass",
                                      "fix", "rounding", "in", "checkout", "값을", "확인해", "prüfen", "résultat",
                                      "\"quoted\"", "path/to/file.ts", "`code`", "line\nbreak", "tab\there"};
        std::string out;
        out.reserve(length + 16);
        while (out.size() < length) {
            if (!out.empty()) out += ' ';
            out += words[pick(static_cast<int>(std::size(words)))];
        }
        return out;
    }

    std::string base64(std::size_t length) {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // Rounds down to complete groups of four, so no '=' padding is needed: 60003 becomes
        // 60000, and anything below 4 gives an empty string.
        std::string out(length / 4 * 4, 'A');
        std::uniform_int_distribution<int> d(0, 63);
        for (auto& c : out) c = alphabet[d(random_)];
        return out;
    }

    // Numbered source lines, always ending on a complete line. It draws nothing random, so the
    // text depends on length alone.
    std::string tool_output(std::size_t length) {
        std::string out;
        out.reserve(length + 80);
        int n = 0;
        while (out.size() < length) out += fmt::format("{:5}\tconst value{} = compute(\"{}\");\n", ++n, n, n * 7);
        return out;
    }

    std::string uuid() {
        std::uniform_int_distribution<std::uint32_t> d;
        // The literal 4 and a put the version and variant digits of a random UUID in place. The
        // masks are needed because a width such as 04x only pads and would not shorten a larger
        // number.
        return fmt::format("{:08x}-{:04x}-4{:03x}-a{:03x}-{:08x}{:04x}", d(random_), d(random_) & 0xFFFF,
                           d(random_) & 0xFFF, d(random_) & 0xFFF, d(random_), d(random_) & 0xFFFF);
    }

private:
    std::mt19937_64 random_;
    std::uint64_t max_line_;
};

// Keeps references to the stream and to Shapes, so both must outlive the writer.
class SessionWriter {
public:
    SessionWriter(std::ofstream& out, Shapes& shapes, std::string session_id)
        : out_(out), shapes_(shapes), session_id_(std::move(session_id)) {}

    std::uint64_t written() const { return written_; }

    // Writes at least four lines: the prompt, a tool call with its result, and the reply. Up to
    // six tool steps may occur, each possibly preceded by an unknown record.
    void turn() {
        prompt();
        int steps = 1 + shapes_.pick(6);
        for (int i = 0; i < steps; ++i) {
            if (shapes_.chance(0.15)) unknown_record();
            tool_step();
        }
        reply();
        if (shapes_.chance(0.5)) stop_hook();
    }

private:
    ojson common(const char* type) {
        ojson line;
        // Null for the first record, afterwards the uuid that finish() stored for the previous
        // one.
        line["parentUuid"] = parent_.empty() ? ojson(nullptr) : ojson(parent_);
        line["isSidechain"] = shapes_.chance(0.03);
        line["userType"] = "external";
        line["cwd"] = "/home/mina/work/shop";
        line["sessionId"] = session_id_;
        line["version"] = "2.0.14";
        line["gitBranch"] = "main";
        line["entrypoint"] = "cli";
        line["type"] = type;
        return line;
    }

    // Must run after common(), which still needs the old parent_ before it is replaced here.
    void finish(ojson& line) {
        parent_ = shapes_.uuid();
        line["uuid"] = parent_;
        // One second per finished record: count 75 gives 09:01:15, and after 3600 records the
        // clock wraps to 09:00:00.
        line["timestamp"] = fmt::format("2025-10-01T09:{:02}:{:02}.000Z", (count_ / 60) % 60, count_ % 60);
        ++count_;
        write(line);
    }

    void write(const ojson& line) {
        // dump() without an indent escapes line breaks inside strings, so the only raw newline is
        // the one that ends the record.
        std::string text = line.dump();
        text += '\n';
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        written_ += text.size();
    }

    void prompt() {
        ojson line = common("user");
        // Starts as an explicit array so that even a single block stays inside a list; each pushed
        // list of key and value pairs becomes an object.
        ojson content = ojson::array();
        std::string text = shapes_.prose(shapes_.heavy_length(40, 1.3));
        if (shapes_.chance(0.3)) text = "<system-reminder>\nThe user opened cart.ts\n</system-reminder>\n" + text;
        content.push_back({{"type", "text"}, {"text", text}});
        if (shapes_.chance(0.08)) {
            content.push_back({{"type", "image"},
                               {"source",
                                {{"type", "base64"},
                                 {"media_type", "image/png"},
                                 {"data", shapes_.base64(shapes_.heavy_length(60000, 0.9))}}}});
        }
        line["message"] = {{"role", "user"}, {"content", content}};
        line["permissionMode"] = "default";
        finish(line);
    }

    void assistant(ojson content, const char* stop) {
        ojson line = common("assistant");
        line["message"] = {{"id", "msg_" + shapes_.uuid()},
                           {"type", "message"},
                           {"role", "assistant"},
                           {"model", "claude-sonnet-4-5"},
                           {"content", std::move(content)},
                           {"stop_reason", stop},
                           {"stop_sequence", nullptr},
                           {"usage", {{"input_tokens", 1200}, {"output_tokens", 300}}}};
        line["requestId"] = "req_" + shapes_.uuid();
        finish(line);
    }

    // Writes two chained records, the assistant's call and the user's result, tied together by the
    // same tool id.
    void tool_step() {
        std::string id = "toolu_" + shapes_.uuid();
        ojson content = ojson::array();
        if (shapes_.chance(0.4))
            content.push_back({{"type", "thinking"}, {"thinking", shapes_.prose(shapes_.heavy_length(80, 1.4))},
                               {"signature", shapes_.base64(400)}});
        int kind = shapes_.pick(6);
        ojson input;
        std::string name;
        switch (kind) {
            case 0:
                name = "Bash";
                input = {{"command", "npm test -- " + shapes_.prose(20)}, {"description", "Run the cart tests"}};
                break;
            case 1: name = "Read"; input = {{"file_path", "/home/mina/work/shop/src/cart.ts"}}; break;
            case 2:
                name = "Write";
                input = {{"file_path", "/home/mina/work/shop/src/generated.ts"},
                         {"content", shapes_.tool_output(shapes_.heavy_length(2000, 1.1))}};
                break;
            case 3:
                name = "Edit";
                input = {{"file_path", "/home/mina/work/shop/src/cart.ts"},
                         {"old_string", shapes_.prose(200)},
                         {"new_string", shapes_.prose(220)}};
                break;
            case 4: name = "Grep"; input = {{"pattern", "discount\\s*="}, {"path", "src"}}; break;
            // Takes the remaining value, 5, so the six tools are equally likely.
            default:
                name = "TodoWrite";
                input = {{"todos",
                          {{{"content", "Fix the total"}, {"status", "completed"}, {"activeForm", "Fixing"}},
                           {{"content", "Add tests"}, {"status", "in_progress"}, {"activeForm", "Adding"}}}}};
        }
        content.push_back({{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}});
        assistant(std::move(content), "tool_use");

        // Begun only after assistant() has finished its record, so that parentUuid points at the
        // tool call.
        ojson line = common("user");
        std::string output = shapes_.tool_output(shapes_.heavy_length(300, 1.0));
        line["message"] = {{"role", "user"},
                           {"content", {{{"tool_use_id", id}, {"type", "tool_result"}, {"content", output},
                                         {"is_error", false}}}}};
        line["toolUseResult"] = {{"stdout", output}, {"stderr", ""}, {"interrupted", false}};
        finish(line);
    }

    void reply() {
        ojson content = ojson::array();
        content.push_back({{"type", "text"}, {"text", shapes_.prose(shapes_.heavy_length(100, 1.2))}});
        assistant(std::move(content), "end_turn");
    }

    void stop_hook() {
        ojson line = common("system");
        line["subtype"] = "stop_hook_summary";
        line["hookCount"] = 1;
        finish(line);
    }

    // Goes straight to write(), leaving parent_ and count_ untouched, so the next chained record
    // links past this one.
    void unknown_record() {
        static const char* types[] = {"file-history-snapshot", "summary", "queue-operation"};
        ojson line;
        line["type"] = types[shapes_.pick(3)];
        line["messageId"] = shapes_.uuid();
        line["snapshot"] = {{"trackedFileBackups", ojson::object()}, {"timestamp", "2025-10-01T09:00:00.000Z"}};
        write(line);
    }

    std::ofstream& out_;
    Shapes& shapes_;
    std::string session_id_;
    std::string parent_;
    std::uint64_t written_ = 0;
    int count_ = 0;
};

}  // namespace

// Size is checked between turns, so a file can exceed bytes by up to a whole turn. With bytes at
// 0, only the optional partial line is written.
void write_claude_session(const std::filesystem::path& file, std::uint64_t bytes, const GeneratorOptions& options,
                          std::uint64_t seed) {
    Shapes shapes(seed, options.max_line_bytes);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The file name without its extension becomes the sessionId in the records, so the two agree.
    SessionWriter writer(out, shapes, file.stem().string());
    while (writer.written() < bytes) writer.turn();
    // Comes last and has no newline, leaving an unterminated JSON fragment that written() does not
    // count.
    if (options.partial_last_line) out << R"({"parentUuid":null,"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"half wri)";
}

std::vector<std::filesystem::path> generate_claude_sessions(const std::filesystem::path& root,
                                                            const GeneratorOptions& options) {
    std::vector<std::filesystem::path> files;
    Shapes ids(options.seed, options.max_line_bytes);
    for (int i = 0; i < options.claude_sessions; ++i) {
        // Sessions are dealt out in rotation: three sessions over two projects go to 0, 1, 0. The
        // max avoids a modulo by zero.
        auto project = root / "projects" / fmt::format("-home-mina-work-project{}", i % std::max(1, options.projects));
        auto file = project / (ids.uuid() + ".jsonl");
        // Seed 1 gives files 1000, 1001, 1002. Ranges of neighbouring seeds stay apart for up to
        // 1000 sessions.
        write_claude_session(file, options.claude_file_bytes, options, options.seed * 1000 + static_cast<std::uint64_t>(i));
        files.push_back(file);
    }
    return files;
}

}  // namespace kavo::bench
