#include "sessions/translate_marks.h"

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "sessions/translatable.h"

namespace kavo::sessions {
namespace {

// Judging is shared among threads only when there is this much text to judge:
// a session read whole, not a few new entries.
constexpr std::size_t SHARED_JUDGING_CHARS = 256 * 1024;
constexpr unsigned MOST_JUDGING_THREADS = 4;

// Judges `texts[i]` into `verdicts[i]`, on a few threads when there is much.
void judge_all(const std::vector<std::string_view>& texts, std::vector<char>& verdicts, std::size_t chars,
               std::string_view ai_language, std::string_view native_language,
               const language::LanguageIdentifier& identifier) {
    verdicts.assign(texts.size(), 0);
    auto judge = [&](std::size_t first, std::size_t step) {
        for (std::size_t i = first; i < texts.size(); i += step)
            verdicts[i] = text_needs_translation(texts[i], ai_language, native_language, identifier);
    };
    const unsigned threads =
        chars < SHARED_JUDGING_CHARS ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, MOST_JUDGING_THREADS);
    if (threads == 1) {
        judge(0, 1);
        return;
    }
    // Interleaved, so that long and short texts spread evenly.
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(judge, t, threads);
    judge(0, threads);
}

}  // namespace

void TranslateMarks::mark(SessionUpdate& update, std::string_view ai_language, std::string_view native_language,
                          const language::LanguageIdentifier& identifier) {
    if (update.conversation_id != conversation_ || ai_language != ai_language_ ||
        native_language != native_language_ || judged_.size() > REMEMBERED_MARKS_LIMIT) {
        judged_.clear();
        conversation_ = update.conversation_id;
        ai_language_ = ai_language;
        native_language_ = native_language;
    }
    // First the entries judged before; the others are judged together.
    std::vector<std::size_t> waiting;
    std::vector<std::size_t> hashes;
    std::vector<std::string_view> texts;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < update.entries.size(); ++i) {
        Entry& entry = update.entries[i];
        entry.translate = false;
        if (!translatable_kind(entry) || native_language == ai_language) continue;
        const std::size_t text_hash = std::hash<std::string_view>{}(entry.text);
        auto known = judged_.find(entry.key);
        if (known != judged_.end() && known->second.text_hash == text_hash) {
            entry.translate = known->second.translate;
            continue;
        }
        waiting.push_back(i);
        hashes.push_back(text_hash);
        texts.push_back(entry.text);
        chars += entry.text.size();
    }
    std::vector<char> verdicts;
    judge_all(texts, verdicts, chars, ai_language, native_language, identifier);
    for (std::size_t k = 0; k < waiting.size(); ++k) {
        Entry& entry = update.entries[waiting[k]];
        entry.translate = verdicts[k] != 0;
        judged_[entry.key] = Judged{hashes[k], entry.translate};
    }
}

}  // namespace kavo::sessions
