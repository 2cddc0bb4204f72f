/*
 * Turns the JSON of question and task-list tool calls into entries with the AI role. Each question
 * becomes its own entry, with readable Markdown in the text and the option labels kept apart in
 * its extra data; a task list becomes one entry whose numbered lines run parallel to a list of
 * states. Unusable elements are skipped on the way, and the numbers shown count only what was
 * kept.
 */
#include "sessions/question_entries.h"

#include <fmt/format.h>

#include "sessions/text_rules.h"
#include "text/white_space.h"

namespace kavo::sessions {

template <class J>
std::vector<QuestionOption> question_options(const J& question) {
    std::vector<QuestionOption> options;
    if (!question.is_object()) return options;
    auto it = question.find("options");
    if (it == question.end() || !it->is_array()) return options;
    for (const auto& item : *it) {
        QuestionOption option;
        if (item.is_string()) {
            option.label = text::collapse_white_space(item.template get_ref<const std::string&>());
        } else if (item.is_object()) {
            option.label = text::collapse_white_space(string_at(item, "label"));
            option.description = text::collapse_white_space(string_at(item, "description"));
        }
        // An item without a label is dropped even if it has a description, so the numbers close
        // up: "A", 5, "B" leaves A as 1 and B as 2.
        if (!option.label.empty()) options.push_back(std::move(option));
    }
    return options;
}

template <class J>
std::vector<Entry> question_entries(std::string_view base_key, std::string_view call_id, const J& questions) {
    std::vector<Entry> entries;
    if (!questions.is_array()) return entries;
    std::size_t index = 0;
    for (const auto& question : questions) {
        // The index also counts elements skipped below, so a key tells the place in the array: if
        // the first of two questions is unusable, the second still ends in ":1".
        const std::size_t n = index++;
        std::string_view ask_text = text::trim_white_space(string_at(question, "question"));
        if (ask_text.empty()) ask_text = text::trim_white_space(string_at(question, "title"));
        auto options = question_options(question);
        // A header alone does not make a question usable, but options without any question text
        // do.
        if (options.empty() && ask_text.empty()) continue;

        std::string header = text::collapse_white_space(string_at(question, "header"));
        std::string body;
        if (!header.empty()) body = fmt::format("**{}**\n\n", header);
        body += ask_text;
        // The blank line sets the options apart from the question. When there are no options, or
        // nothing stands before them, the trim further down removes it.
        body += "\n\n";
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (i) body += '\n';
            body += fmt::format("{}. **{}**", i + 1, options[i].label);
            if (!options[i].description.empty()) body += fmt::format(": {}", options[i].description);
        }

        QuestionExtra extra;
        extra.call = std::string(call_id);
        std::string_view id = text::trim_white_space(string_at(question, "id"));
        // Without an id, the trimmed question or title text identifies the question.
        extra.ask = std::string(id.empty() ? ask_text : id);
        // The labels are moved out here, so the body has to be built first. Their order matches
        // the numbered lines: options[0] is the line "1.".
        for (auto& option : options) extra.options.push_back(std::move(option.label));
        if (question.is_object()) {
            auto multi = question.find("multiSelect");
            extra.multiple = multi != question.end() && multi->is_boolean() && multi->template get<bool>();
        }

        Entry entry;
        entry.key = fmt::format("{}:{}", base_key, n);
        entry.role = Role::ai;
        entry.text = clip_text(text::trim_white_space(body));
        entry.extra = std::move(extra);
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

template <class J>
TaskState task_state(const J& item) {
    std::string_view status = string_at(item, "status");
    if (status == "in_progress") return TaskState::in_progress;
    if (status == "completed" || status == "done") return TaskState::completed;
    // A missing or unknown status counts as pending, so the item stays in the list.
    return TaskState::pending;
}

}  // namespace

template <class J>
std::optional<Entry> tasks_entry(std::string key, const J& list, std::string_view item_key) {
    if (!list.is_array() || list.empty()) return std::nullopt;
    std::string text;
    TaskList change;
    for (const auto& item : list) {
        if (!item.is_object()) continue;
        auto it = item.find(item_key);
        if (it == item.end() || !it->is_string()) continue;
        std::string item_text = text::collapse_white_space(it->template get_ref<const std::string&>());
        if (item_text.empty()) continue;
        if (!change.states.empty()) text += '\n';
        // The number comes from the states kept so far, not from the place in the array, so line n
        // always belongs to states[n - 1]. "Plan", an item without text and "Build" give "1. Plan"
        // and "2. Build" with two states.
        text += fmt::format("{}. {}", change.states.size() + 1, item_text);
        change.states.push_back(task_state(item));
    }
    if (change.states.empty()) return std::nullopt;
    Entry entry;
    entry.key = std::move(key);
    entry.role = Role::ai;
    entry.text = std::move(text);
    entry.extra = TasksExtra{std::move(change)};
    return entry;
}

// The template bodies are visible only here; a further JSON type needs its line here and an extern
// one in the header, or callers will not link.
template std::vector<QuestionOption> question_options(const json&);
template std::vector<QuestionOption> question_options(const ordered_json&);
template std::vector<Entry> question_entries(std::string_view, std::string_view, const json&);
template std::vector<Entry> question_entries(std::string_view, std::string_view, const ordered_json&);
template std::optional<Entry> tasks_entry(std::string, const json&, std::string_view);
template std::optional<Entry> tasks_entry(std::string, const ordered_json&, std::string_view);

}  // namespace kavo::sessions
