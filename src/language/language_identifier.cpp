/*
 * Picks one of two candidate languages from a detector's guesses over many. identify asks the
 * detector twice, first plainly to choose the winner, then with the loser as hint to test that
 * choice. Each summary is reduced to two shares, the shares to a confidence, and the lower
 * confidence is kept; the second pass never changes the winner.
 */
#include "language/language_identifier.h"

#include <algorithm>

namespace kavo::language {

double candidate_confidence(int winner_percent, int loser_percent, bool reliable) {
    // Also keeps the division below from running on two zero shares.
    if (winner_percent <= 0 || winner_percent <= loser_percent) return 0;
    // The winner's share between the two candidates, scaled down by how much
    // of the text neither candidate explains; an unreliable verdict from the
    // detector is discounted, so only a clear, near-unanimous one passes 0.9.
    double between = static_cast<double>(winner_percent) / (winner_percent + loser_percent);
    double covered = std::min(100, winner_percent + loser_percent) / 100.0;
    // Shares of 90 and 5 give 0.947 * 0.975, about 0.92; flagged unreliable, the same shares fall
    // to about 0.88.
    double confidence = between * (0.5 + 0.5 * covered);
    if (!reliable) confidence *= 0.95;
    return std::clamp(confidence, 0.0, 1.0);
}

namespace {
struct Shares {
    int first = 0;
    int second = 0;
};

Shares candidate_shares(const DetectorSummary& summary, std::string_view first, std::string_view second) {
    Shares shares;
    std::size_t kept = std::min<std::size_t>(summary.top.size(), 3);
    for (std::size_t i = 0; i < kept; ++i) {
        const auto& guess = summary.top[i];
        // A language may come twice (CLD2 names two Chinese scripts).
        if (guess.language == first) shares.first += std::max(0, guess.percent);
        else if (guess.language == second) shares.second += std::max(0, guess.percent);
    }
    return shares;
}
}  // namespace

std::optional<Identification> CandidateIdentifier::identify(std::string_view text, std::string_view first,
                                                            std::string_view second) const {
    if (first == second) return std::nullopt;
    const DetectorSummary plain = detector_.summarize(text);
    const Shares shares = candidate_shares(plain, first, second);
    // Covers 0 against 0 too, when neither candidate is among the guesses.
    if (shares.first == shares.second) return std::nullopt;
    const bool first_wins = shares.first > shares.second;
    const std::string_view winner = first_wins ? first : second;
    const std::string_view loser = first_wins ? second : first;
    double confidence = first_wins ? candidate_confidence(shares.first, shares.second, plain.reliable)
                                   : candidate_confidence(shares.second, shares.first, plain.reliable);
    if (confidence > 0) {
        const DetectorSummary hinted = detector_.summarize(text, loser);
        const Shares again = candidate_shares(hinted, first, second);
        // Kept in the first pass's order: if 60 to 30 turns into 40 to 50 under the hint, w is
        // below l and the confidence becomes 0.
        const int w = first_wins ? again.first : again.second;
        const int l = first_wins ? again.second : again.first;
        confidence = std::min(confidence, candidate_confidence(w, l, hinted.reliable));
    }
    return Identification{std::string(winner), confidence};
}

const LanguageIdentifier& default_identifier() {
    // The identifier stores only a reference, which holds because cld2_detector returns a static
    // object.
    static const CandidateIdentifier identifier(cld2_detector());
    return identifier;
}

}  // namespace kavo::language
