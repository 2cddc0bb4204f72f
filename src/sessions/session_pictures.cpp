/*
 * Answers a request for one picture of a session with a data URL, or with null when there is none
 * to give. read_picture_argument turns the command's argument into a Picture; session_picture
 * looks up the record file under the follower's lock, then reads the line at the picture's offset
 * without it. picture_in_line parses that line and follows the agent's own record layout. Embedded
 * data must pass data_url, while a picture file named by a Claude Code record is loaded by
 * read_sent_picture and typed by its leading bytes.
 */
#include "sessions/session_pictures.h"

#include <cerrno>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <simdjson.h>
#include <unistd.h>

#include "base/base64.h"
#include "commands/dispatcher.h"
#include "log/log.h"
#include "sessions/bounded_read.h"
#include "sessions/claude/claude_tools.h"
#include "sessions/follower.h"
#include "sessions/line_reader.h"
#include "shell/desktop.h"
#include "state/app_state.h"

namespace kavo::sessions {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view LOG_TARGET = "kavo_lib::sessions::follower";
// picture_media_type returns these by index, so their order must match its signature checks.
constexpr std::string_view MEDIA_TYPES[] = {"image/png", "image/jpeg", "image/gif", "image/webp"};

// The comparison is exact: "image/PNG" or a type with parameters after it is not known.
bool known_media_type(std::string_view media_type) {
    for (std::string_view known : MEDIA_TYPES)
        if (media_type == known) return true;
    return false;
}

Expected<std::uint64_t, std::string> read_u64(const ordered_json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // is_number_integer also holds for unsigned numbers, so this test must come second. -3 ends
    // here with its value in the message; a fraction or a string falls through to the type error.
    if (value.is_number_integer())
        return unexpected(fmt::format("invalid value: integer `{}`, expected u64", value.get<std::int64_t>()));
    return unexpected(invalid_type(value, "u64"));
}

// An explicit null means the same as a field left out: no file index.
Expected<std::optional<std::uint64_t>, std::string> read_optional_u64(const ordered_json& value) {
    if (value.is_null()) return std::optional<std::uint64_t>();
    auto number = read_u64(value);
    if (!number) return unexpected(std::move(number.error()));
    return std::optional<std::uint64_t>(*number);
}

// "data:{};base64,{}" from a record's own media type and data, only for the
// four picture types and data that is Base64 indeed: the text goes into the
// page as a picture address.
std::optional<std::string> data_url(std::string_view media_type, std::string_view data) {
    if (!known_media_type(media_type) || !is_base64(data)) return std::nullopt;
    return fmt::format("data:{};base64,{}", media_type, data);
}

std::optional<std::string> claude_picture(simdjson::dom::element line, const Picture& picture) {
    simdjson::dom::array content;
    // A lookup error carries through the chain, so one check covers a missing `message`, a missing
    // `content` and content that is plain text instead of an array.
    if (line["message"]["content"].get_array().get(content)) return std::nullopt;
    simdjson::dom::element block;
    // `block` comes from the caller; an index past the end gives an error here, not a bad access.
    if (content.at(picture.block).get(block)) return std::nullopt;
    std::string_view type;
    if (block["type"].get_string().get(type)) return std::nullopt;

    if (type == "image") {
        simdjson::dom::object source;
        if (block["source"].get_object().get(source)) return std::nullopt;
        std::string_view media_type, data;
        if (source["media_type"].get_string().get(media_type) || !media_type.starts_with("image/")) return std::nullopt;
        if (source["data"].get_string().get(data)) return std::nullopt;
        return data_url(media_type, data);
    }
    // Here the record holds only paths, so `picture.file` has to say which entry of `input.files`
    // is wanted; without it there is no answer.
    if (type == "tool_use") {
        std::string_view name;
        if (block["name"].get_string().get(name) || name != "SendUserFile") return std::nullopt;
        if (!picture.file) return std::nullopt;
        simdjson::dom::array files;
        if (block["input"]["files"].get_array().get(files)) return std::nullopt;
        std::string_view path;
        if (files.at(*picture.file).get_string().get(path)) return std::nullopt;
        // A relative path would be taken from wherever this program runs.
        if (!claude::is_picture_path(path) || !fs::path(path).is_absolute()) return std::nullopt;
        return read_sent_picture(fs::path(path));
    }
    return std::nullopt;
}

std::optional<std::string> codex_picture(simdjson::dom::element line, const Picture& picture) {
    simdjson::dom::array content;
    if (line["payload"]["content"].get_array().get(content)) return std::nullopt;
    simdjson::dom::element part;
    if (content.at(picture.block).get(part)) return std::nullopt;
    std::string_view url;
    if (part["image_url"].get_string().get(url)) return std::nullopt;
    constexpr std::string_view PREFIX = "data:image/";
    // The prefix also keeps the arithmetic below in range: no marker can begin before offset 11,
    // so `marker - 5` cannot wrap around.
    if (url.size() < 11 || !url.starts_with(PREFIX)) return std::nullopt;
    // Passed on unchanged, once it is known to be one of the four picture
    // types in Base64.
    std::size_t marker = url.find(";base64,");
    if (marker == std::string_view::npos) return std::nullopt;
    // Called only for its checks; the URL it builds is dropped. In "data:image/png;base64,iVBO"
    // the marker is at 14, so the type is the 9 characters from 5 and the data starts at 22. A
    // further parameter before the marker would become part of the type and be refused.
    if (!data_url(url.substr(5, marker - 5), url.substr(marker + 8))) return std::nullopt;
    return std::string(url);
}

}  // namespace

Expected<Picture, std::string> read_picture_argument(const ordered_json& value) {
    Picture picture;
    // The array form goes by position and may omit the last element: [120, 2] means offset 120,
    // block 2 and no file. Fewer than two or more than three elements are refused before any is
    // read.
    if (value.is_array()) {
        if (value.size() < 2)
            return unexpected(fmt::format("invalid length {}, expected struct Picture with 3 elements", value.size()));
        if (value.size() > 3)
            return unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        auto at = read_u64(value[0]);
        if (!at) return unexpected(std::move(at.error()));
        auto block = read_u64(value[1]);
        if (!block) return unexpected(std::move(block.error()));
        picture.at = *at;
        picture.block = *block;
        if (value.size() == 3) {
            auto file = read_optional_u64(value[2]);
            if (!file) return unexpected(std::move(file.error()));
            picture.file = *file;
        }
        return picture;
    }
    if (!value.is_object()) return unexpected(invalid_type(value, "struct Picture"));
    // `at` is looked up and read before `block`, so an empty object reports `at` as missing. Keys
    // other than the three are ignored.
    auto at = value.find("at");
    if (at == value.end()) return unexpected(std::string("missing field `at`"));
    auto at_value = read_u64(*at);
    if (!at_value) return unexpected(std::move(at_value.error()));
    auto block = value.find("block");
    if (block == value.end()) return unexpected(std::string("missing field `block`"));
    auto block_value = read_u64(*block);
    if (!block_value) return unexpected(std::move(block_value.error()));
    picture.at = *at_value;
    picture.block = *block_value;
    if (auto file = value.find("file"); file != value.end()) {
        auto file_value = read_optional_u64(*file);
        if (!file_value) return unexpected(std::move(file_value.error()));
        picture.file = *file_value;
    }
    return picture;
}

// `at` is taken as given and not checked to be the start of a line; an offset inside a line
// returns the rest of that line.
std::optional<std::string> read_record_line(const fs::path& path, std::uint64_t at) {
    auto file = RecordFile::open(path);
    if (!file) return std::nullopt;
    std::string line;
    std::vector<char> buffer(PICTURE_READ_BUFFER);
    std::uint64_t position = at;
    while (line.size() < PICTURE_LINE_LIMIT) {
        // Each read is capped by the room left, so the line cannot grow past the limit. A line
        // that reaches it without a line feed is returned cut off.
        std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size(), PICTURE_LINE_LIMIT - line.size()));
        ssize_t n = ::pread(file->fd(), buffer.data(), want, static_cast<off_t>(position));
        // An interrupted read has moved nothing, so the same position is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // The end of the file is not a failure: a last line without a line feed is returned as it
        // stands, and an offset at or past the end gives an empty text, which picture_in_line then
        // fails to parse.
        if (n == 0) break;
        std::string_view got(buffer.data(), static_cast<std::size_t>(n));
        std::size_t lf = got.find('\n');
        if (lf != std::string_view::npos) {
            line.append(got.substr(0, lf + 1));
            break;
        }
        line.append(got);
        position += static_cast<std::uint64_t>(n);
    }
    return line;
}

std::optional<std::string_view> picture_media_type(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return MEDIA_TYPES[0];
    if (bytes.starts_with("\xFF\xD8\xFF")) return MEDIA_TYPES[1];
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return MEDIA_TYPES[2];
    // In WebP, bytes 4 to 7 hold a size that varies, so only the marks on either side are
    // compared. The length test comes first because `substr(8, 4)` throws on a text shorter than 8
    // bytes.
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return MEDIA_TYPES[3];
    return std::nullopt;
}

std::optional<std::string> read_sent_picture(const fs::path& path) {
    // Opened without blocking and checked on the open descriptor: a FIFO or a
    // device behind a picture's name is refused before anything is read.
    std::optional<std::string> bytes = read_regular_file(path, SENT_PICTURE_LIMIT);
    if (!bytes) return std::nullopt;
    // The type comes from the content, not the extension: JPEG data in a file called "a.png" is
    // answered as image/jpeg.
    std::optional<std::string_view> media_type = picture_media_type(*bytes);
    if (!media_type) return std::nullopt;
    // Base64 makes 4 characters of 3 bytes, so a picture of 12,582,912 bytes becomes 16,777,216
    // characters.
    return fmt::format("data:{};base64,{}", *media_type, base64_encode(*bytes));
}

std::optional<std::string> picture_in_line(Agent agent, std::string_view line, const Picture& picture) {
    // The parsed elements and their string views point into this parser, which ends with the call;
    // the picture functions therefore return strings of their own.
    simdjson::dom::parser parser;
    // simdjson may read past the end of its input, so the line is copied into a buffer with the
    // padding it needs.
    simdjson::padded_string padded(line);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) return std::nullopt;
    return agent == Agent::claude_code ? claude_picture(root, picture) : codex_picture(root, picture);
}

ordered_json session_picture(shell::Desktop& desktop, state::AppState& state, Agent agent, const std::string& id,
                             const Picture& picture) {
    // Checked before the lock is taken: without a main window, or with following switched off, the
    // answer is null and no file is looked for.
    if (!desktop.main_window_exists() || !state::settings_snapshot(state).follows_sessions) return nullptr;
    std::optional<SessionFile> file;
    {
        FollowerLock follower(*state.follower);
        // The lookup returns the entry by value, so `file` stays usable after the lock is released
        // at the end of this block.
        file = find_session_file(lock_built_follower(desktop, state, follower), agent, id);
    }
    // The record line and the picture file are read without the lock, so
    // that a large picture does not hold back the follower.
    if (!file) return nullptr;
    // The file can vanish between the lookup and this read; that gives null without a log line.
    std::optional<std::string> line = read_record_line(file->path, picture.at);
    if (!line) return nullptr;
    std::optional<std::string> url = picture_in_line(agent, *line, picture);
    // Reached when the line was read but gave no picture, for example because its JSON is broken,
    // the block index does not fit or the type is not accepted. The caller sees the same null as
    // for an unknown session; only the log tells them apart.
    if (!url) {
        log::warn(LOG_TARGET, "sessions: a picture in {} session {} could not be read", agent_display_name(agent),
                  log::escape_controls(log_id(id)));
        return nullptr;
    }
    return *url;
}

}  // namespace kavo::sessions
