#include "sessions/translate_marks.h"

#include <functional>

#include "sessions/translatable.h"

namespace kavo::sessions {

void TranslateMarks::mark(SessionUpdate& update, std::string_view ai_language, std::string_view native_language,
                          const translate::LanguageIdentifier& identifier) {
    if (update.conversation_id != conversation_ || ai_language != ai_language_ ||
        native_language != native_language_ || judged_.size() > REMEMBERED_MARKS_LIMIT) {
        judged_.clear();
        conversation_ = update.conversation_id;
        ai_language_ = ai_language;
        native_language_ = native_language;
    }
    for (Entry& entry : update.entries) {
        entry.translate = false;
        if (!translatable_kind(entry) || native_language == ai_language) continue;
        const std::size_t text_hash = std::hash<std::string_view>{}(entry.text);
        auto [known, added] = judged_.try_emplace(entry.key);
        if (added || known->second.text_hash != text_hash)
            known->second = Judged{text_hash, text_needs_translation(entry.text, ai_language, native_language, identifier)};
        entry.translate = known->second.translate;
    }
}

}  // namespace kavo::sessions
