#include "translate/language_identifier.h"

#include <algorithm>

namespace kavo::translate {

double candidate_confidence(int winner_percent, int loser_percent, bool reliable) {
    if (winner_percent <= 0 || winner_percent <= loser_percent) return 0;
    // The winner's share between the two candidates, scaled down by how much
    // of the text neither candidate explains; an unreliable verdict from the
    // detector is discounted, so only a clear, near-unanimous one passes 0.9.
    double between = static_cast<double>(winner_percent) / (winner_percent + loser_percent);
    double covered = std::min(100, winner_percent + loser_percent) / 100.0;
    double confidence = between * (0.5 + 0.5 * covered);
    if (!reliable) confidence *= 0.95;
    return std::clamp(confidence, 0.0, 1.0);
}

std::optional<Identification> CandidateIdentifier::identify(std::string_view text, std::string_view first,
                                                            std::string_view second) const {
    if (first == second) return std::nullopt;
    DetectorSummary summary = detector_.summarize(text);
    int first_percent = 0;
    int second_percent = 0;
    std::size_t kept = std::min<std::size_t>(summary.top.size(), 3);
    for (std::size_t i = 0; i < kept; ++i) {
        const auto& guess = summary.top[i];
        // A language may come twice (CLD2 names two Chinese scripts).
        if (guess.language == first) first_percent += std::max(0, guess.percent);
        else if (guess.language == second) second_percent += std::max(0, guess.percent);
    }
    if (first_percent == second_percent) return std::nullopt;
    bool first_wins = first_percent > second_percent;
    int winner = first_wins ? first_percent : second_percent;
    int loser = first_wins ? second_percent : first_percent;
    return Identification{std::string(first_wins ? first : second), candidate_confidence(winner, loser, summary.reliable)};
}

const LanguageIdentifier& default_identifier() {
    static const CandidateIdentifier identifier(cld2_detector());
    return identifier;
}

}  // namespace kavo::translate
