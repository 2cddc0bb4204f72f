/*
 * Builds the listing entry of a session from its record file's name and parsed batch, and reads
 * the names kept in Codex's index. title_candidate takes its text from a batch and shortens it
 * with first_line_clipped; session_summary accepts such a candidate but lets the batch's custom
 * title win. For the index, codex_names_file gives the path, read_codex_names loads and splits the
 * text, and read_named parses one line. Input that cannot be used gives an empty result, not an
 * error.
 */
#include "sessions/session_naming.h"

#include "sessions/bounded_read.h"
#include "sessions/codex/codex_raw.h"
#include "sessions/record_json.h"
#include "sessions/text_rules.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace kavo::sessions {
namespace {

constexpr std::size_t TITLE_LIMIT = 60;

// One line {"id": text, "thread_name": text} of the name index.
std::optional<std::pair<std::string, std::string>> read_named(std::string_view line) {
    namespace od = simdjson::ondemand;
    auto& parser = record_json::LineParser::for_this_thread();
    od::object object;
    if (!parser.begin(line, object)) return std::nullopt;
    std::optional<std::string> id, name;
    for (auto field : object) {
        std::string_view key;
        od::value value;
        if (!record_json::field_key(field, key) || field.value().get(value)) return std::nullopt;
        // Any other key leaves the slot null and its value is stepped over, so extra fields do not
        // cost the line its name.
        std::optional<std::string>* slot = key == "id" ? &id : key == "thread_name" ? &name : nullptr;
        if (!slot) {
            if (!record_json::skip(value)) return std::nullopt;
            continue;
        }
        std::string_view text;
        // A filled slot means the key came twice; the whole line is refused then, as it is when
        // the value cannot be read as a string.
        if (*slot || !record_json::string_value(value, text)) return std::nullopt;
        *slot = std::string(text);
    }
    // Both fields must be present, and nothing may follow the object on its line.
    if (!id || !name || !parser.at_end()) return std::nullopt;
    return std::make_pair(std::move(*id), std::move(*name));
}

}  // namespace

std::string first_line_clipped(std::string_view text) {
    std::string_view chosen;
    std::size_t start = 0;
    // With `<=`, an empty text or the empty piece after a last line feed still gets one pass;
    // `substr` allows a start equal to the size.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A carriage return is dropped only when a line feed follows it; one at the very end of
        // the text stays in the line.
        if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
        if (!text::trim_white_space(line).empty()) {
            chosen = line;
            break;
        }
        start = end + 1;
    }
    std::string collapsed = text::collapse_white_space(chosen);
    std::size_t pos = 0, count = 0;
    // Counts code points, not bytes, so the cut never falls inside a UTF-8 sequence. 60 letters
    // come back whole; of 61, `pos` stops at 60 and the ellipsis is added.
    while (pos < collapsed.size() && count < TITLE_LIMIT) {
        text::next_code_point(collapsed, pos);
        ++count;
    }
    if (pos >= collapsed.size()) return collapsed;
    return collapsed.substr(0, pos) + "\u2026";
}

std::optional<std::string> title_candidate(const ReadBatch& batch) {
    for (const Entry& entry : batch.entries)
        if (entry.role == Role::me && !entry.extra && !entry.text.empty()) return first_line_clipped(entry.text);
    return std::nullopt;
}

std::optional<Session> session_summary(Agent agent, const std::filesystem::path& path, const ReadBatch& batch,
                                       std::optional<std::string> candidate) {
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::size_t dot = name.rfind('.');
    // Only the last extension goes: "a.b.jsonl" gives "a.b", while a name whose only dot is its
    // first character stays whole.
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    if (!text::is_valid_utf8(stem)) return std::nullopt;

    Session session;
    session.agent = agent;
    if (agent == Agent::claude_code)
        session.id = stem;
    else
        session.id = batch.session_id ? *batch.session_id : std::string(text::last_chars(stem, 36));

    if (batch.cwd) {
        std::filesystem::path cwd(*batch.cwd);
        // Trailing separators and "." parts hide the folder's name: "/work/app/./" becomes
        // "/work/app/." and then "/work/app". The loop stops at the root, which has no name to
        // give.
        while (cwd.has_relative_path() && (!cwd.has_filename() || cwd.filename() == "."))
            cwd = cwd.parent_path();
        std::string last = cwd.has_relative_path() ? cwd.filename().string() : std::string();
        if (!last.empty() && last != "." && last != ".." && text::is_valid_utf8(last)) session.project = last;
    }

    // The first source that is present wins, and the agent's display name closes the chain, so a
    // title is set on each path.
    if (batch.custom_title)
        session.title = *batch.custom_title;
    else if (candidate)
        session.title = std::move(*candidate);
    else if (session.project)
        session.title = *session.project;
    else
        session.title = std::string(agent_display_name(agent));
    return session;
}

std::optional<std::filesystem::path> codex_names_file(const std::vector<SessionRoot>& roots) {
    const SessionRoot* root = nullptr;
    for (const SessionRoot& r : roots)
        if (r.agent == Agent::codex) {
            root = &r;
            break;
        }
    if (!root) return std::nullopt;
    // A trailing separator must go first, or parent_path would give the records folder itself and
    // not the folder that holds it.
    std::filesystem::path folder = root->path;
    while (folder.has_relative_path() && !folder.has_filename()) folder = folder.parent_path();
    if (!folder.has_relative_path()) return std::nullopt;
    return folder.parent_path() / "session_index.jsonl";
}

std::map<std::string, std::string> read_codex_names(const std::vector<SessionRoot>& roots, Agent agent) {
    std::map<std::string, std::string> names;
    if (agent != Agent::codex) return names;
    std::optional<std::filesystem::path> index = codex_names_file(roots);
    if (!index) return names;
    std::optional<std::string> text = read_regular_file(*index, CODEX_NAMES_LIMIT);
    // Checked as a whole: one invalid byte anywhere leaves all names out.
    if (!text || !text::is_valid_utf8(*text)) return names;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        // A line that cannot be read is passed over. When an id occurs again, the later line
        // replaces the earlier name.
        if (auto named = read_named(std::string_view(*text).substr(start, end - start)))
            names[std::move(named->first)] = std::move(named->second);
        start = end + 1;
    }
    return names;
}

}  // namespace kavo::sessions
