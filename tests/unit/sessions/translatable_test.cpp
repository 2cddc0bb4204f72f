/*
 * Checks which entries get the translate flag, from the verdict on a single text up to the event
 * sent to the window. An identifier with a fixed answer stands in for language detection, so a
 * verdict depends on the entry's kind, its letters and the language pair, and the counter tells
 * whether detection was asked at all. A seeded random test holds text_needs_translation against
 * the same rule spelled out with the prose functions. The last test goes through
 * emit_session_update and reads the flag from the captured payload.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "sessions/model_json.h"
#include "sessions/translatable.h"
#include "support/app_state_for_tests.h"
#include "support/fake_desktop.h"
#include "support/temp_dir.h"
#include "language/language_identifier.h"
#include "language/masker.h"

namespace kavo::sessions {
namespace {

// Names a fixed language for every text and counts the questions.
class FixedIdentifier : public language::LanguageIdentifier {
public:
    // Left empty, it stands for a detector that cannot tell the language.
    std::optional<language::Identification> answer;
    mutable int asked = 0;
    std::optional<language::Identification> identify(std::string_view, std::string_view,
                                                      std::string_view) const override {
        ++asked;
        return answer;
    }
};

Entry entry_with(std::string text, std::optional<Extra> extra = std::nullopt) {
    Entry e;
    e.key = "k";
    e.text = std::move(text);
    e.extra = std::move(extra);
    return e;
}

// Takes the entry by value, so the const table it comes from stays as it was, and judges it as an
// update of one entry.
bool marked(Entry entry, const char* ai, const char* native, const FixedIdentifier& identifier) {
    SessionUpdate update;
    entry.translate = true;  // the flag must be set either way
    update.entries.push_back(std::move(entry));
    mark_translatable(update, ai, native, identifier);
    return update.entries[0].translate;
}

TEST(MarkTranslatable, KindsLettersAndLanguages) {
    FixedIdentifier english;
    english.answer = language::Identification{"eng", 0.99};
    FixedIdentifier german;
    german.answer = language::Identification{"deu", 0.99};
    FixedIdentifier unsure;
    const std::string prose = "The total now applies every discount";
    struct Case {
        Entry entry;
        const FixedIdentifier& identifier;
        const char* native;
        bool translate;
    };
    // Two letters outside code are the least that is translated: "ok" passes, while "x", "3.14"
    // and "`x`" do not. The Korean case is refused although the identifier answers English,
    // because the script decides before it. A step follows its third field, and of the task
    // changes only a whole list is translated.
    const Case cases[] = {
        {entry_with(prose), english, "de", true},
        {entry_with(prose), unsure, "de", true},          // neither language: translated
        {entry_with(prose), german, "de", false},         // already in the user's language
        {entry_with(prose), english, "en", false},        // both languages the same
        {entry_with("안녕하세요 여러분 반갑습니다"), english, "ko", false},  // the script shows it
        {entry_with("x"), english, "de", false},
        {entry_with("3.14"), english, "de", false},
        {entry_with("`x`"), english, "de", false},
        {entry_with("ok"), english, "de", true},
        {entry_with(prose, StepExtra{StepAction::command, "ls", true}), english, "de", true},
        {entry_with(prose, StepExtra{StepAction::command, "ls", false}), english, "de", false},
        {entry_with(prose, PictureExtra{}), english, "de", false},
        {entry_with(prose, AnswerExtra{}), english, "de", false},
        {entry_with(prose, ThoughtExtra{}), english, "de", true},
        {entry_with(prose, QuestionExtra{}), english, "de", true},
        {entry_with(prose, PlanExtra{}), english, "de", true},
        {entry_with(prose, TasksExtra{TaskList{}}), english, "de", true},
        {entry_with(prose, TasksExtra{TaskAdvance{}}), english, "de", false},
        {entry_with(prose, TasksExtra{TaskMark{}}), english, "de", false},
        {entry_with(prose, TasksExtra{TaskFinish{}}), english, "de", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marked(c.entry, "en", c.native, c.identifier), c.translate) << serialize_entry(c.entry) << " " << c.native;
}

// "x" fails on its letters and the picture on its kind, so neither may reach the identifier; a
// single question makes the count non-zero.
TEST(MarkTranslatable, CheapTestsComeFirst) {
    FixedIdentifier identifier;
    SessionUpdate update;
    update.entries = {entry_with("x"), entry_with("a long enough text", PictureExtra{})};
    mark_translatable(update, "en", "de", identifier);
    EXPECT_EQ(identifier.asked, 0);
}

// Texts of code, prose in several scripts, placeholders and broken UTF-8.
std::string random_text(std::mt19937& random) {
    // Joined at random, the pieces form fences and backtick spans that may never close, halves of
    // bracketed placeholders, and UTF-8 sequences cut short by whatever follows, such as
    // "\xE2\x80" before "x".
    static const char* const pieces[] = {
        "Hello", "the totals", "안녕하세요", "漢字", "かな", "Привіт", "é", "x", "1", ".", " ", "\n", "`code`", "`",
        "``", "https://example.com/a", "src/cart.ts", "stock.json", "foo()", "max_retries", "camelCase", "--dry-run",
        "\n```\n", "\n~~~\n", "\u27E61\u27E7", "\u27E6", "\xFF", "\xE2\x80",
    };
    std::uniform_int_distribution<std::size_t> count(0, 10);
    // Both ends of the range can be drawn, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::string text;
    for (std::size_t n = count(random); n > 0; --n) text += pieces[pick(random)];
    return text;
}

// What the verdict means: two letters outside code, and not the native language.
TEST(TextNeedsTranslation, AgreesWithTheWholeProseOfEveryText) {
    FixedIdentifier english;
    english.answer = language::Identification{"eng", 0.99};
    // The pairs cover different scripts, such as en and ko, as well as shared ones: ru and uk in
    // Cyrillic, en and de in Latin.
    const std::pair<const char*, const char*> languages[] = {
        {"en", "ko"}, {"en", "ja"}, {"en", "zh-Hans"}, {"ko", "en"}, {"ja", "ko"}, {"en", "ru"}, {"ru", "uk"}, {"en", "de"},
    };
    // The fixed seed repeats the same texts on every run. The standard fixes the engine's numbers
    // but not those of the distributions, so another standard library may build other texts.
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        const std::string text = random_text(random);
        for (const auto& [ai, native] : languages) {
            const std::string prose = language::prose_text(text);
            const auto language = language::which_language_of_prose(prose, ai, native, english);
            // An unknown language does not count as the native one, so such prose is still
            // translated as long as it has two letters.
            const bool expected = language::has_letters(prose, 2) && !(language && *language == native);
            // Stops at the first mismatch, which prints the text and the pair; otherwise one
            // broken rule could fail thousands of the 32000 checks.
            ASSERT_EQ(text_needs_translation(text, ai, native, english), expected) << text << " " << ai << " " << native;
        }
    }
}

TEST(EmitSessionUpdate, MarksAndSendsToTheWindow) {
    // Declared before the state, so the folder is removed only after the state that uses it is
    // gone.
    test::TempDir dir;
    state::Settings settings;
    settings.native_language = "en";
    settings.ai_language = "en";
    auto state = test::make_app_state(dir.path(), settings);
    test::FakeDesktop desktop;
    SessionUpdate update;
    update.entries.push_back(entry_with("A reply in English"));
    // Both languages are English, so the flag has to be cleared on the way out; were the update
    // sent unmarked, true would reach the window.
    update.entries[0].translate = true;
    emit_session_update(desktop, *state, update);
    ASSERT_EQ(desktop.emitted.size(), 1u);
    EXPECT_EQ(desktop.emitted[0].event, "session-update");
    EXPECT_EQ(desktop.emitted[0].payload["entries"][0]["translate"], false);
    // Sorted keys would put "entries" before "session", so this also shows that the payload keeps
    // the order in which it was written.
    EXPECT_EQ(desktop.emitted[0].payload.begin().key(), "session");
}

}  // namespace
}  // namespace kavo::sessions
