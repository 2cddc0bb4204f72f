#pragma once
// Reading the translation service's event stream: lines, events, snapshots
// throttled to one per 60 ms, and the outcome.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/invocation.h"
#include "base/json.h"

namespace kavo::translate {

inline constexpr std::chrono::nanoseconds SNAPSHOT_INTERVAL = std::chrono::milliseconds(60);

// Far above any real translation; a stream past them fails as "network".
inline constexpr std::size_t MAX_STREAM_LINE_BYTES = 8u << 20;
inline constexpr std::size_t MAX_STREAM_BYTES = 512u << 20;

using Clock = std::function<std::chrono::steady_clock::time_point()>;

class SnapshotThrottle {
public:
    explicit SnapshotThrottle(Clock clock = [] { return std::chrono::steady_clock::now(); })
        : clock_(std::move(clock)) {}
    // True (and the stamp moves to now) when a snapshot may go out.
    bool allow();

private:
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> last_;
};

// Sends the text as a JSON string when the throttle allows; a refusing
// channel is ignored.
void send_snapshot(SnapshotThrottle& throttle, commands::Channel* channel, const std::string& text);

// The key's value when `value` is an object and that value is a string; "" otherwise.
std::string json_text_field(const json& value, std::string_view key);

struct StreamOutcome {
    enum class Kind { nothing, done, error } kind = Kind::nothing;
    std::string text;  // done
    std::string code;  // error
    std::string message;
    std::optional<std::string> request_id;
};

struct StreamState {
    std::string buffer;  // bytes not yet split into lines
    std::string event;   // the current event name
    StreamOutcome outcome;
    std::size_t received = 0;  // bytes of the whole stream
};

// Acts on one decoded, trimmed line. Never fails.
void handle_sse_line(std::string_view line, StreamState& state, SnapshotThrottle& throttle, commands::Channel* channel);

// Appends a chunk and handles each complete line. False once the stream or
// its unfinished line has grown past its bound.
bool feed_stream(std::string_view chunk, StreamState& state, SnapshotThrottle& throttle, commands::Channel* channel);
// The rest of the buffer as a last line (also when empty).
void finish_stream(StreamState& state, SnapshotThrottle& throttle, commands::Channel* channel);

}  // namespace kavo::translate
