// Translate flags remembered per entry key: the same flags as a fresh
// judgement, and only new or changed entries judged again.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "sessions/translatable.h"
#include "sessions/translate_marks.h"
#include "language/language_identifier.h"

namespace kavo::sessions {
namespace {

// German for texts that say "Hallo", English for the rest; counts questions.
class CountingIdentifier : public language::LanguageIdentifier {
public:
    mutable int asked = 0;
    std::optional<language::Identification> identify(std::string_view text, std::string_view,
                                                      std::string_view) const override {
        ++asked;
        // The word alone decides, so a test controls the verdict through the text and needs no
        // language model.
        if (text.find("Hallo") != std::string_view::npos) return language::Identification{"deu", 0.99};
        return language::Identification{"eng", 0.99};
    }
};

Entry entry(std::string key, std::string text) {
    Entry e;
    e.key = std::move(key);
    e.text = std::move(text);
    return e;
}

SessionUpdate update_of(std::string conversation, std::vector<Entry> entries) {
    SessionUpdate update;
    update.conversation_id = std::move(conversation);
    update.entries = std::move(entries);
    return update;
}

std::vector<bool> flags(const SessionUpdate& update) {
    std::vector<bool> out;
    for (const Entry& e : update.entries) out.push_back(e.translate);
    return out;
}

// From English to German these give true, false, false, true: the second is already German, and
// "x" has too few letters to be judged.
const std::vector<Entry> written = {
    entry("u1", "Please fix the cart total"),
    entry("a1:0", "Hallo, ich schaue mir den Warenkorb an"),
    entry("a2:0", "x"),
    entry("a3:0", "The discount now applies to every line"),
};

TEST(TranslateMarks, AReopenedSessionGetsTheSameFlagsWithoutJudgingAgain) {
    CountingIdentifier identifier;
    SessionUpdate fresh = update_of("claude-code-s1", written);
    mark_translatable(fresh, "en", "de", identifier);
    // Measured instead of written as a number, so the test compares the two ways of marking and
    // does not depend on which texts need a question.
    const int fresh_asked = identifier.asked;
    ASSERT_EQ(flags(fresh), (std::vector<bool>{true, false, false, true}));

    TranslateMarks marks;
    identifier.asked = 0;
    SessionUpdate opened = update_of("claude-code-s1", written);
    marks.mark(opened, "en", "de", identifier);
    EXPECT_EQ(flags(opened), flags(fresh));
    EXPECT_EQ(identifier.asked, fresh_asked);

    identifier.asked = 0;
    SessionUpdate reopened = update_of("claude-code-s1", written);
    // If mark skipped the entries it knows, the flipped flags would survive. They must be
    // overwritten with the remembered verdicts, and without a single question.
    for (Entry& e : reopened.entries) e.translate = !e.translate;  // set either way
    marks.mark(reopened, "en", "de", identifier);
    EXPECT_EQ(flags(reopened), flags(fresh));
    EXPECT_EQ(identifier.asked, 0);
}

// The cases share one TranslateMarks and run in order, each starting from what the one before
// left. Moving or removing a case changes the counts expected of the later ones.
TEST(TranslateMarks, NewChangedAndOtherSessionsEntriesAreJudged) {
    CountingIdentifier identifier;
    TranslateMarks marks;
    SessionUpdate opened = update_of("claude-code-s1", written);
    marks.mark(opened, "en", "de", identifier);

    struct Case {
        const char* what;
        SessionUpdate update;
        const char* ai;
        const char* native;
        int asked;
        std::vector<bool> flags;
    };
    // A known key is trusted only while its text is the same, so the new text for "u1" is asked
    // about again. A change of conversation or of the native language throws the remembered flags
    // away: the last case holds the same two entries as the one before it and still costs two
    // questions.
    Case cases[] = {
        {"growth: only the new entry", update_of("claude-code-s1", {entry("a4:0", "Hallo zusammen, alles fertig")}),
         "en", "de", 1, {false}},
        {"a known key with another text", update_of("claude-code-s1", {entry("u1", "Hallo, bitte den Warenkorb")}),
         "en", "de", 1, {false}},
        {"another session starts over", update_of("claude-code-s2", {written[0], written[3]}), "en", "de", 2,
         {true, true}},
        {"other languages start over", update_of("claude-code-s2", {written[0], written[3]}), "en", "fr", 2,
         {true, true}},
    };
    for (Case& c : cases) {
        identifier.asked = 0;
        marks.mark(c.update, c.ai, c.native, identifier);
        EXPECT_EQ(identifier.asked, c.asked) << c.what;
        EXPECT_EQ(flags(c.update), c.flags) << c.what;
    }
    // Only the two entries of the last case remain; had the first session's marks been kept, there
    // would be more.
    EXPECT_EQ(marks.size(), 2u);
}

// The same judgement as CountingIdentifier, safe to ask from several threads,
// noting which threads asked.
class SharedIdentifier : public language::LanguageIdentifier {
public:
    // The lock covers both the counter and the set, since calls may overlap. The test reads them
    // without it, after mark has returned.
    std::optional<language::Identification> identify(std::string_view text, std::string_view,
                                                      std::string_view) const override {
        std::lock_guard lock(mutex_);
        ++asked;
        threads.insert(std::this_thread::get_id());
        if (text.find("Hallo") != std::string_view::npos) return language::Identification{"deu", 0.99};
        return language::Identification{"eng", 0.99};
    }
    mutable int asked = 0;
    // A set holds each thread once however often it asks, so its size is the number of threads
    // that took part.
    mutable std::set<std::thread::id> threads;

private:
    mutable std::mutex mutex_;
};

TEST(TranslateMarks, ASessionReadWholeIsJudgedOnSeveralThreadsWithTheSameFlags) {
    std::vector<Entry> many;
    // Every third text is German, which mixes 1000 refused entries with 2000 marked ones, so a
    // flag put back at the wrong place shows up in the comparison. The last check needs a load
    // that mark divides among threads, so keep the count and the 200 byte length large.
    for (int i = 0; i < 3000; ++i) {
        std::string text = i % 3 == 0 ? "Hallo, ich schaue mir den Warenkorb an " : "The discount now applies ";
        while (text.size() < 200) text += "and the totals stay right ";
        many.push_back(entry("a" + std::to_string(i) + ":0", text));
    }
    SharedIdentifier identifier;
    SessionUpdate fresh = update_of("claude-code-s1", many);
    mark_translatable(fresh, "en", "de", identifier);
    const int fresh_asked = identifier.asked;

    identifier.asked = 0;
    // mark_translatable has just recorded its own calls; without the clear, its thread would be
    // counted among those that worked for mark.
    identifier.threads.clear();
    TranslateMarks marks;
    SessionUpdate opened = update_of("claude-code-s1", many);
    marks.mark(opened, "en", "de", identifier);
    EXPECT_EQ(flags(opened), flags(fresh));
    // Dividing the work must not make a text be judged twice.
    EXPECT_EQ(identifier.asked, fresh_asked);
    // On one core there may be nothing to divide, and hardware_concurrency may also answer 0 when
    // it cannot tell, so the check is left out in both cases.
    if (std::thread::hardware_concurrency() > 1) EXPECT_GT(identifier.threads.size(), 1u);
}

}  // namespace
}  // namespace kavo::sessions
