#pragma once
// The pictures inside record files, fetched when the interface shows them:
// one record line is read at its offset and the picture answered as a data
// URL. Nothing is cached.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/json.h"
#include "sessions/model.h"

namespace kavo::shell {
class Desktop;
}
namespace kavo::state {
struct AppState;
}

namespace kavo::sessions {

inline constexpr std::uint64_t PICTURE_LINE_LIMIT = 48u << 20;
inline constexpr std::size_t PICTURE_READ_BUFFER = 8 * 1024;
inline constexpr std::uint64_t SENT_PICTURE_LIMIT = 12'582'912;

// The `picture` argument: an object {at, block, file?} or an array
// [at, block, file?]; the error is the JSON reader's text.
Expected<Picture, std::string> read_picture_argument(const ordered_json& value);

// The bytes from `at` up to and including the first line feed, at most the
// line limit; none when the file cannot be opened, positioned or read.
std::optional<std::string> read_record_line(const std::filesystem::path& path, std::uint64_t at);

// "image/png", "image/jpeg", "image/gif" or "image/webp" by the bytes'
// signature; none for anything else.
std::optional<std::string_view> picture_media_type(std::string_view bytes);

// A picture file a record names, as a data URL: only a regular file within
// the limit whose bytes are a PNG, JPEG, GIF or WebP picture.
std::optional<std::string> read_sent_picture(const std::filesystem::path& path);

// The picture of one record line as a data URL; none when the line gives none.
std::optional<std::string> picture_in_line(Agent agent, std::string_view line, const Picture& picture);

// The body of `session_picture`: the data URL text or null.
ordered_json session_picture(shell::Desktop& desktop, state::AppState& state, Agent agent, const std::string& id,
                             const Picture& picture);

}  // namespace kavo::sessions
