/*
 * Decides for each entry of an update whether its text should be translated, then sends the update
 * to the window as JSON. The entry's kind is asked first and its text only if the kind qualifies,
 * so language identification, the last step, runs on few texts. Marking must come before emitting,
 * because the flags travel inside the serialized update.
 */
#include "sessions/translatable.h"

#include "sessions/model_json.h"
#include "shell/desktop.h"
#include "state/app_state.h"
#include "language/language_identifier.h"
#include "language/masker.h"

namespace kavo::sessions {

namespace {

// std::visit needs an answer for each alternative of the entry's extra, so a new kind has to be
// given its own overload here.
struct KindCheck {
    bool operator()(const StepExtra& step) const { return step.described; }
    bool operator()(const PictureExtra&) const { return false; }
    bool operator()(const ThoughtExtra&) const { return true; }
    bool operator()(const QuestionExtra&) const { return true; }
    bool operator()(const PlanExtra&) const { return true; }
    bool operator()(const TasksExtra& tasks) const { return std::holds_alternative<TaskList>(tasks.change); }
    bool operator()(const AnswerExtra&) const { return false; }
};

}  // namespace

bool translatable_kind(const Entry& entry) { return !entry.extra || std::visit(KindCheck{}, *entry.extra); }

bool text_needs_translation(std::string_view text, std::string_view ai_language, std::string_view native_language,
                            const language::LanguageIdentifier& identifier) {
    // Most of an agent's texts hold no letter of the native language's own
    // scripts; then only the two letters decide, and they come early.
    if (!language::may_be_second_language(text, ai_language, native_language))
        return language::prose_has_letters(text, 2);
    // From here the text may be in the native language, so the prose is extracted once and serves
    // both the letter count and the identifier.
    const std::string prose = language::prose_text(text);
    if (!language::has_letters(prose, 2)) return false;
    auto language = language::which_language_of_prose(prose, ai_language, native_language, identifier);
    // When no language can be told, the text counts as needing translation; only a positive match
    // with the native language spares it.
    return !(language && *language == native_language);
}

void mark_translatable(SessionUpdate& update, std::string_view ai_language, std::string_view native_language,
                       const language::LanguageIdentifier& identifier) {
    for (auto& entry : update.entries) {
        // Cleared first, so that an entry skipped below does not keep a flag from an earlier
        // marking.
        entry.translate = false;
        if (!translatable_kind(entry) || native_language == ai_language) continue;
        entry.translate = text_needs_translation(entry.text, ai_language, native_language, identifier);
    }
}

void mark_translatable(SessionUpdate& update, state::AppState& state) {
    // One snapshot supplies both languages, so they belong to the same state of the settings; it
    // must outlive the call, which takes views of them.
    const state::Settings settings = state::settings_snapshot(state);
    mark_translatable(update, settings.ai_language, settings.native_language, language::default_identifier());
}

void emit_session_update(shell::Desktop& desktop, state::AppState& state, SessionUpdate update) {
    mark_translatable(update, state);
    emit_marked_update(desktop, update);
}

void emit_marked_update(shell::Desktop& desktop, const SessionUpdate& update) {
    desktop.emit_json_text("session-update", serialize_session_update(update));
}

}  // namespace kavo::sessions
