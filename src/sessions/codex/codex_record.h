#pragma once
// One line of a Codex record file ("rollout-*.jsonl") as a parsed line: the
// entries it adds and what it changes in the session's state.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/codex/codex_raw.h"
#include "sessions/model.h"

namespace kavo::sessions::codex {

// Never fails: a line it cannot read gives an empty parsed line. `slack`:
// the bytes after the line that may be read (see record_json::LineParser::begin).
ParsedLine read_codex_record(std::string_view line, std::uint64_t line_offset, std::size_t slack = 0);

// The person's own words in a user message, without the context Codex
// injects before them; none when nothing of the person's is left.
std::optional<std::string> codex_person_text(std::string_view text);

std::optional<AppKind> app_kind(const Loose& source, const std::optional<std::string>& originator);

std::vector<Picture> codex_pictures(const std::vector<Part>& content, std::uint64_t line_offset);

// The user's answers to a question the agent asked, from the call's output.
std::optional<Entry> codex_answer_entry(std::uint64_t line_offset, const std::optional<std::string>& call_id,
                                        const Loose& output);

}  // namespace kavo::sessions::codex
