// Translations as a server-sent event stream: the growing text in several
// "snapshot" events, then "done". There is no translation engine: the answer
// is the text marked with its two languages, so it is plain to see that the
// text went through here.
#include <memory>

#include <fmt/format.h>

#include "reply.h"
#include "routes.h"

namespace standin {

namespace {

// Counted in characters, not bytes: a text of exactly 20000 characters still passes, one more is
// refused with too_long.
constexpr std::size_t LONGEST_TEXT = 20000;
constexpr int SNAPSHOTS = 4;
constexpr int PAUSE_MS = 25;

std::string rewrite(const std::string& text, const std::string& source, const std::string& target) {
    return fmt::format("[{}→{}] {}", source, target, text);
}

// `parts` growing prefixes of `text`, cut between characters.
std::vector<std::string> growing_prefixes(const std::string& text, int parts) {
    // Byte offsets where characters begin. In UTF-8 a continuation byte has the form 10xxxxxx, so
    // each byte of another form starts a character.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    std::vector<std::string> out;
    const std::size_t chars = starts.size();
    for (int p = 1; p <= parts; ++p) {
        // For "[en→de] hi", 10 characters in 12 bytes, four parts give 2, 5, 7 and 10 characters,
        // cut at bytes 2, 7, 9 and 12. The last part has no following start to look up, so it
        // takes the whole size. With more parts than characters some prefixes repeat.
        std::size_t upto = chars * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        std::size_t bytes = upto >= chars ? text.size() : starts[upto];
        out.push_back(text.substr(0, bytes));
    }
    return out;
}

// The blank line ends the event. dump() escapes line breaks inside strings, so the data stays on
// one line.
std::string event(const char* name, const ojson& data) {
    return fmt::format("event: {}\ndata: {}\n\n", name, data.dump());
}

// An empty array passes; a single malformed turn rejects the whole context.
bool valid_context(const ojson& context) {
    if (!context.is_array()) return false;
    for (const auto& turn : context) {
        if (!turn.is_object() || !text_field(turn, "text")) return false;
        auto speaker = text_field(turn, "speaker");
        if (!speaker || (*speaker != "USER" && *speaker != "ASSISTANT")) return false;
    }
    return true;
}

}  // namespace

void add_translation_routes(httplib::Server& server, Context& ctx) {
    server.Post("/api/v1/translations", route(ctx, [](Call& call) {
        auto device = authorize(call);
        if (!device) return;
        auto body = json_body(call);
        if (!body) return;
        auto text = text_field(*body, "text");
        auto source = text_field(*body, "source");
        auto target = text_field(*body, "target");
        auto purpose = text_field(*body, "purpose");
        auto context = body->find("context");
        // The order matters: each optional and the iterator are tested before anything
        // dereferences them.
        if (!text || !source || !target || !purpose || context == body->end() || !valid_context(*context) ||
            (*purpose != "PROMPT_FOR_AI" && *purpose != "REPLY_FOR_READER")) {
            return send_error(call, 400, "invalid_request", "the translation request is not complete");
        }
        if (char_count(*text) > LONGEST_TEXT) return send_error(call, 400, "too_long", "the text is too long");

        const std::string result = rewrite(*text, *source, *target);
        Fault fault = call.fault.value_or(Fault{});
        const bool slow = fault.name == "slow";
        // The step count applies to the "slow" fault alone. Zero or negative steps become one, so
        // a single snapshot then carries the full text.
        auto prefixes = growing_prefixes(result, slow ? std::max(1, fault.steps) : SNAPSHOTS);
        const int pause_ms = slow ? fault.drip_ms : PAUSE_MS;
        const std::string request_id = call.request_id();
        // httplib runs the provider after this handler has returned, so the lambda holds copies
        // and this pointer, and must not refer to the call. The context has to outlive the stream.
        Context* ctx = &call.ctx;
        log_line(fmt::format("translate [{}]: {} chars, {} -> {}", request_id, char_count(*text), *source, *target));

        call.res.set_header("Cache-Control", "no-cache");
        call.res.set_chunked_content_provider(
            "text/event-stream",
            [prefixes, result, fault, pause_ms, request_id, ctx](std::size_t, httplib::DataSink& sink) {
                auto send = [&](const std::string& text) { return sink.write(text.data(), text.size()); };
                auto snapshot = [&](const std::string& text) { return send(event("snapshot", ojson{{"text", text}})); };
                const std::size_t count = prefixes.size();
                for (std::size_t i = 0; i < count; ++i) {
                    if (i > 0 && !ctx->pause(std::chrono::milliseconds(pause_ms))) return false;
                    if (!snapshot(prefixes[i])) return false;
                    // With four snapshots this cuts the stream after the second, as 1 + 1 reaches
                    // 4 / 2.
                    if (fault.name == "close-mid" && i + 1 >= count / 2) return false;
                    // Goes silent after the first snapshot, then drops the connection without a
                    // "done" event.
                    if (fault.name == "stall-mid") {
                        ctx->pause(std::chrono::milliseconds(fault.stall_ms));
                        return false;
                    }
                    // The error follows the first snapshot and takes the place of "done", yet the
                    // body still ends properly.
                    if (fault.name == "error-event") {
                        ojson error = ojson::object();
                        error["code"] = fault.error_code.empty() ? "busy" : fault.error_code;
                        error["message"] = "the stand-in was asked to fail";
                        error["requestId"] = request_id;
                        send(event("error", error));
                        sink.done();
                        return true;
                    }
                }
                // Under "no-result" the client gets all snapshots and a proper end, but no final
                // event.
                if (fault.name != "no-result") send(event("done", ojson{{"text", result}}));
                sink.done();
                return true;
            });
    }));
}

}  // namespace standin
