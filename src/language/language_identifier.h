#pragma once
// The statistical language identifier, asked which of two candidate languages
// a text is written in. Languages are ISO 639-3 codes ("eng", "ukr", ...).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::language {

struct Identification {
    std::string language;  // one of the two candidates
    double confidence = 0;  // 0..1
};

class LanguageIdentifier {
public:
    virtual ~LanguageIdentifier() = default;
    // The more likely of `first` and `second`, or nothing when the text gives
    // no usable evidence for either.
    virtual std::optional<Identification> identify(std::string_view text, std::string_view first,
                                                   std::string_view second) const = 0;
};

// What a detector that cannot be restricted to two languages reports: its top
// guesses with the share of the text each covers, and its own reliability flag.
struct DetectorGuess {
    std::string language;  // ISO 639-3 for the languages the program knows, else the detector's code
    int percent = 0;       // 0..100 of the text's letters
    double score = 0;      // how typical the text is of the language; about 1 for normal text
};
struct DetectorSummary {
    std::vector<DetectorGuess> top;  // at most three, best first
    bool reliable = false;
};

class LanguageDetector {
public:
    virtual ~LanguageDetector() = default;
    // `hint`: a language (ISO 639-3) to favour a priori, or empty.
    virtual DetectorSummary summarize(std::string_view text, std::string_view hint = {}) const = 0;
};

// Narrows a detector's top guesses to two candidates. The verdict must also
// hold when the detector is asked again with the losing candidate as a hint:
// a short text that only leans one way (CLD2 falls back to English on text it
// has little evidence about) then flips and is answered with no confidence.
class CandidateIdentifier : public LanguageIdentifier {
public:
    explicit CandidateIdentifier(const LanguageDetector& detector) : detector_(detector) {}
    std::optional<Identification> identify(std::string_view text, std::string_view first,
                                           std::string_view second) const override;

private:
    const LanguageDetector& detector_;
};

// How confident the narrowed answer is, from the candidates' shares of the
// text and the detector's reliability flag.
double candidate_confidence(int winner_percent, int loser_percent, bool reliable);

// CLD2 (best-effort mode), the detector of the running program.
const LanguageDetector& cld2_detector();
// The identifier `which_language` uses unless given another.
const LanguageIdentifier& default_identifier();

}  // namespace kavo::language
