/*
 * Checks how one of two candidate languages is chosen from a detector's ranked guesses. Most tests
 * put a scripted detector behind the identifier, so the shares are exact and the decision rules
 * can be tried one at a time. The confidence formula is also tested directly, and the last tests
 * run real sentences through CLD2.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "language/language_identifier.h"
#include "language/masker.h"

using namespace kavo::language;

namespace {

// Ignores the text and returns whatever the test has set. The identifier keeps asking this same
// object, so changing a summary between calls changes the next verdict.
class FakeDetector : public LanguageDetector {
public:
    DetectorSummary summary;
    // While this is empty, a question with a hint gets the plain summary again, so a verdict
    // cannot flip.
    std::optional<DetectorSummary> hinted;  // the answer when asked with a hint
    // Mutable because summarize is const yet has to record each hint it was given.
    mutable std::vector<std::string> hints;
    DetectorSummary summarize(std::string_view, std::string_view hint) const override {
        hints.emplace_back(hint);
        return !hint.empty() && hinted ? *hinted : summary;
    }
};

TEST(CandidateIdentifier, KeepsOnlyTheTwoCandidatesAmongTheTopThree) {
    FakeDetector detector;
    CandidateIdentifier identifier(detector);
    // The leading guess is neither candidate and is passed over; ukr then beats rus by 35 to 5,
    // but with a share too small for high confidence.
    detector.summary = {{{"cld2:be", 60}, {"ukr", 35}, {"rus", 5}}, true};
    auto found = identifier.identify("text", "rus", "ukr");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->language, "ukr");
    EXPECT_LT(found->confidence, 0.9);  // most of the text is explained by neither

    detector.summary = {{{"ukr", 99}}, true};
    found = identifier.identify("text", "rus", "ukr");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->language, "ukr");
    EXPECT_GT(found->confidence, 0.9);
}

TEST(CandidateIdentifier, VerdictMustSurviveAHintForTheLoser) {
    FakeDetector detector;
    CandidateIdentifier identifier(detector);
    detector.summary = {{{"eng", 95}}, true};
    detector.hinted = DetectorSummary{{{"spa", 90}}, true};  // flips
    auto found = identifier.identify("que la", "eng", "spa");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->language, "eng");
    EXPECT_EQ(found->confidence, 0.0);
    // The first question carries no hint and the second names the losing candidate. A flip keeps
    // the first verdict but drops its confidence to zero.
    EXPECT_EQ(detector.hints, (std::vector<std::string>{"", "spa"}));

    detector.hinted = DetectorSummary{{{"eng", 97}}, true};  // holds
    found = identifier.identify("the committee", "eng", "spa");
    ASSERT_TRUE(found);
    EXPECT_GT(found->confidence, 0.9);
}

TEST(CandidateIdentifier, FourthGuessIsIgnored) {
    FakeDetector detector;
    CandidateIdentifier identifier(detector);
    // The only candidate present stands fourth, so there is no verdict at all.
    detector.summary = {{{"cld2:a", 40}, {"cld2:b", 30}, {"cld2:c", 20}, {"eng", 10}}, true};
    EXPECT_FALSE(identifier.identify("text", "eng", "fra"));
}

// Three ways to get no answer: no guesses, equal shares, and a sole guess that is neither
// candidate.
TEST(CandidateIdentifier, NoEvidenceOrATieGivesNothing) {
    FakeDetector detector;
    CandidateIdentifier identifier(detector);
    detector.summary = {{}, false};
    EXPECT_FALSE(identifier.identify("text", "eng", "fra"));
    detector.summary = {{{"eng", 50}, {"fra", 50}}, true};
    EXPECT_FALSE(identifier.identify("text", "eng", "fra"));
    detector.summary = {{{"deu", 99}}, true};
    EXPECT_FALSE(identifier.identify("text", "eng", "fra"));
}

TEST(CandidateIdentifier, SharesOfTheSameLanguageAddUp) {
    FakeDetector detector;
    CandidateIdentifier identifier(detector);
    // The two cmn entries make 95 together against 5 for jpn. The winner is passed as the second
    // candidate, so argument order does not decide.
    detector.summary = {{{"cmn", 50}, {"cmn", 45}, {"jpn", 5}}, true};
    auto found = identifier.identify("text", "jpn", "cmn");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->language, "cmn");
}

TEST(CandidateConfidence, OrdersEvidence) {
    EXPECT_GT(candidate_confidence(99, 0, true), 0.9);
    EXPECT_GT(candidate_confidence(99, 0, true), candidate_confidence(99, 0, false));
    EXPECT_GT(candidate_confidence(90, 0, true), candidate_confidence(60, 30, true));
    EXPECT_LE(candidate_confidence(50, 0, true), 0.9);
    EXPECT_EQ(candidate_confidence(40, 40, true), 0.0);
    EXPECT_EQ(candidate_confidence(0, 0, true), 0.0);
    // Covers each pair of whole shares that fits in 100, including those where the second is
    // larger. The flag follows the parity of w, so both of its values are met.
    for (int w = 0; w <= 100; ++w)
        for (int l = 0; l + w <= 100; ++l) {
            double c = candidate_confidence(w, l, w % 2 == 0);
            EXPECT_GE(c, 0.0);
            EXPECT_LE(c, 1.0);
        }
}

TEST(Cld2Detector, TellsClearSentencesApart) {
    const auto& identifier = default_identifier();
    auto en = identifier.identify("The committee will review every application carefully before the deadline.", "eng",
                                  "fra");
    ASSERT_TRUE(en);
    EXPECT_EQ(en->language, "eng");
    auto fr = identifier.identify("Le comité examinera attentivement chaque demande avant la date limite.", "eng",
                                  "fra");
    ASSERT_TRUE(fr);
    EXPECT_EQ(fr->language, "fra");
    // This call takes and returns two-letter codes, where identify uses three-letter ones.
    EXPECT_EQ(which_language("Привіт, як справи? Що ти робиш сьогодні ввечері з друзями?", "ru", "uk"), "uk");
}

TEST(Cld2Detector, UsesTheFullTables) {
    // CLD2's small tables take this Dutch clause for English.
    auto summary = cld2_detector().summarize("juridische of internationale status van het land of gebied");
    ASSERT_FALSE(summary.top.empty());
    EXPECT_EQ(summary.top[0].language, "nld");
}

}  // namespace
