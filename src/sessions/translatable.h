#pragma once
// Which entries the interface is to translate, and the delivery of an update
// to the window as "session-update".
#include <string_view>

#include "sessions/model.h"

namespace kavo::state {
struct AppState;
}
namespace kavo::shell {
class Desktop;
}
namespace kavo::language {
class LanguageIdentifier;
}

namespace kavo::sessions {

// Whether an entry's kind can be translated at all (plain messages, described
// steps, thoughts, questions, plans and whole task lists).
bool translatable_kind(const Entry& entry);

// Whether a text of a translatable entry is to be translated: it has two
// letters or more outside code, and is not written in the native language.
// Only asked when the two languages differ.
bool text_needs_translation(std::string_view text, std::string_view ai_language, std::string_view native_language,
                            const language::LanguageIdentifier& identifier);

// Sets every entry's `translate` flag for the two languages of the settings.
void mark_translatable(SessionUpdate& update, std::string_view ai_language, std::string_view native_language,
                       const language::LanguageIdentifier& identifier);
// The same with one copy of the stored settings and the program's identifier.
void mark_translatable(SessionUpdate& update, state::AppState& state);

// Marks the entries and emits the update to the window "main"; a failure to
// deliver is dropped.
void emit_session_update(shell::Desktop& desktop, state::AppState& state, SessionUpdate update);
// Emits an update whose entries are marked already.
void emit_marked_update(shell::Desktop& desktop, const SessionUpdate& update);

}  // namespace kavo::sessions
