#pragma once
// Translate flags judged before, for the entries of one session. Written
// entries never change, so reopening or following a session judges only
// the entries that are new.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sessions/model.h"

namespace kavo::language {
class LanguageIdentifier;
}

namespace kavo::sessions {

// More entries than this are not remembered for one session: the memory
// starts over.
inline constexpr std::size_t REMEMBERED_MARKS_LIMIT = 500'000;

class TranslateMarks {
public:
    // Sets every entry's `translate` flag as mark_translatable does. An entry
    // judged before, under the same key with the same text and languages,
    // keeps its judgement; an update of another session, or other
    // languages, start the memory over.
    void mark(SessionUpdate& update, std::string_view ai_language, std::string_view native_language,
              const language::LanguageIdentifier& identifier);
    std::size_t size() const { return judged_.size(); }
    // The languages of the last marking.
    const std::string& ai_language() const { return ai_language_; }
    const std::string& native_language() const { return native_language_; }

private:
    struct Judged {
        std::size_t text_hash = 0;
        bool translate = false;
    };
    std::string conversation_;
    std::string ai_language_;
    std::string native_language_;
    std::unordered_map<std::string, Judged> judged_;
};

}  // namespace kavo::sessions
