#pragma once
// Builders shared by both agents' tool-call readers: questions with numbered
// options, and task lists with their item states. Inputs are untrusted JSON:
// wrong types only drop parts, never fail.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "sessions/model.h"

namespace kavo::sessions {

struct QuestionOption {
    std::string label;        // never empty
    std::string description;  // may be empty
};

// The options of one question element ("options": strings or objects with
// "label" and "description").
template <class J>
std::vector<QuestionOption> question_options(const J& question);

// One entry per usable element of `questions`, keyed "{base}:{index}".
template <class J>
std::vector<Entry> question_entries(std::string_view base_key, std::string_view call_id, const J& questions);

// One tasks entry with the whole list, or none when no item is usable.
// `item_key` names each item's text: "content" (Claude Code), "step" (Codex).
template <class J>
std::optional<Entry> tasks_entry(std::string key, const J& list, std::string_view item_key);

extern template std::vector<QuestionOption> question_options(const json&);
extern template std::vector<QuestionOption> question_options(const ordered_json&);
extern template std::vector<Entry> question_entries(std::string_view, std::string_view, const json&);
extern template std::vector<Entry> question_entries(std::string_view, std::string_view, const ordered_json&);
extern template std::optional<Entry> tasks_entry(std::string, const json&, std::string_view);
extern template std::optional<Entry> tasks_entry(std::string, const ordered_json&, std::string_view);

}  // namespace kavo::sessions
