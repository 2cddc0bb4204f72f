/*
 * Turns the bytes of an event stream into throttled snapshots and one outcome. feed_stream joins
 * chunks in the buffer and passes each complete line on to be decoded, trimmed and acted on;
 * finish_stream does the same with the rest, so it belongs after the last chunk. StreamState
 * carries the event name from its line to the data lines after it.
 */
#include "translate/stream.h"

#include "text/utf8.h"
#include "text/white_space.h"

namespace kavo::translate {

bool SnapshotThrottle::allow() {
    const auto now = clock_();
    // The first call passes. With the stamp at 100 ms, a call at 159 ms is refused and one at 160
    // ms allowed; a time before the stamp is refused too.
    if (last_ && (now < *last_ || now - *last_ < SNAPSHOT_INTERVAL)) return false;
    last_ = now;
    return true;
}

void send_snapshot(SnapshotThrottle& throttle, commands::Channel* channel, const std::string& text) {
    if (!throttle.allow() || !channel) return;
    try {
        channel->send(ordered_json(text));
    } catch (const std::exception&) {
        // The page may be gone; the translation goes on.
    }
}

std::string json_text_field(const json& value, std::string_view key) {
    if (!value.is_object()) return {};
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

void handle_sse_line(std::string_view line, StreamState& state, SnapshotThrottle& throttle, commands::Channel* channel) {
    if (line.size() >= 6 && line.substr(0, 6) == "event:") {
        // The name stays until the next "event:" line; blank lines do not reset it.
        state.event = std::string(text::trim_white_space(line.substr(6)));
        return;
    }
    if (line.size() < 5 || line.substr(0, 5) != "data:") return;
    json payload = json::parse(text::trim_white_space(line.substr(5)), nullptr, false);
    // Parsing runs without exceptions, so malformed JSON arrives here as a discarded value and the
    // line is ignored.
    if (payload.is_discarded()) return;
    if (state.event == "snapshot") {
        send_snapshot(throttle, channel, json_text_field(payload, "text"));
    } else if (state.event == "done") {
        state.outcome = {StreamOutcome::Kind::done, json_text_field(payload, "text"), {}, {}, std::nullopt};
    } else if (state.event == "error") {
        std::string request_id = json_text_field(payload, "requestId");
        state.outcome = {StreamOutcome::Kind::error, {}, json_text_field(payload, "code"),
                         json_text_field(payload, "message"),
                         request_id.empty() ? std::nullopt : std::optional<std::string>(std::move(request_id))};
    }
}

namespace {
void handle_raw_line(std::string_view bytes, StreamState& state, SnapshotThrottle& throttle, commands::Channel* channel) {
    // Decoding waits for the whole line, so a character split between two chunks is joined first
    // and not replaced by U+FFFD.
    const std::string decoded = text::decode_lossy(bytes);
    handle_sse_line(text::trim_white_space_end(decoded), state, throttle, channel);
}
}  // namespace

bool feed_stream(std::string_view chunk, StreamState& state, SnapshotThrottle& throttle, commands::Channel* channel) {
    state.received += chunk.size();
    if (state.received > MAX_STREAM_BYTES) return false;
    // The old bytes hold no newline, so the search starts at the new ones.
    const std::size_t scanned = state.buffer.size();
    state.buffer.append(chunk);
    std::size_t start = 0;
    std::size_t nl = state.buffer.find('\n', scanned);
    while (nl != std::string::npos) {
        handle_raw_line(std::string_view(state.buffer).substr(start, nl + 1 - start), state, throttle, channel);
        start = nl + 1;
        nl = state.buffer.find('\n', start);
    }
    // Erased once after the loop, because the lines handled there are views into this buffer.
    state.buffer.erase(0, start);
    return state.buffer.size() <= MAX_STREAM_LINE_BYTES;
}

void finish_stream(StreamState& state, SnapshotThrottle& throttle, commands::Channel* channel) {
    handle_raw_line(state.buffer, state, throttle, channel);
    state.buffer.clear();
}

}  // namespace kavo::translate
