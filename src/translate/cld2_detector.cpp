// CLD2 behind the LanguageDetector interface.
#include <cstdio>  // the CLD2 header uses FILE without including it

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <string>
#include <unordered_map>

#include "translate/language_identifier.h"

namespace kavo::translate {

namespace {

// CLD2's codes for the program's languages, mapped to ISO 639-3; both of
// CLD2's Chinese scripts are Mandarin.
std::string iso639_3(CLD2::Language language) {
    static const std::unordered_map<std::string, std::string> known = {
        {"en", "eng"}, {"zh", "cmn"}, {"zh-Hant", "cmn"}, {"ja", "jpn"}, {"ko", "kor"},
        {"es", "spa"}, {"fr", "fra"}, {"de", "deu"},      {"pt", "por"}, {"it", "ita"},
        {"ru", "rus"}, {"uk", "ukr"}, {"pl", "pol"},      {"nl", "nld"}, {"tr", "tur"},
        {"ar", "ara"}, {"hi", "hin"}, {"id", "ind"},      {"vi", "vie"}, {"th", "tha"},
    };
    // The code is compared as text, and a null pointer becomes "" because std::string must not be
    // built from null.
    const char* code = CLD2::LanguageCode(language);
    std::string text = code ? code : "";
    auto it = known.find(text);
    // The prefix keeps a language outside the table apart from the ISO codes: "sv" becomes
    // "cld2:sv" and cannot match a three-letter candidate.
    return it == known.end() ? "cld2:" + text : it->second;
}

class Cld2Detector : public LanguageDetector {
public:
    DetectorSummary summarize(std::string_view text) const override {
        DetectorSummary summary;
        // CLD2 takes the length as an int, so a longer text would not survive the cast below. Such
        // text, like empty text, gets the untouched summary.
        if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return summary;
        CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
        CLD2::Language language3[3];
        int percent3[3] = {0, 0, 0};
        double score3[3] = {0, 0, 0};
        int text_bytes = 0;
        int valid_prefix = 0;
        bool reliable = false;
        // `true` says the input is plain text, not HTML. The best-effort flag asks for an
        // approximate answer where CLD2 would otherwise say unknown, which matters for short
        // texts.
        CLD2::ExtDetectLanguageSummaryCheckUTF8(text.data(), static_cast<int>(text.size()), true, &hints,
                                                CLD2::kCLDFlagBestEffort, language3, percent3, score3, nullptr,
                                                &text_bytes, &reliable, &valid_prefix);
        summary.reliable = reliable;
        for (int i = 0; i < 3; ++i) {
            // Unused slots are skipped, so `top` has at most three entries, in CLD2's order. Two
            // Chinese scripts stay two "cmn" entries; adding them up is left to the caller.
            if (language3[i] == CLD2::UNKNOWN_LANGUAGE || percent3[i] <= 0) continue;
            summary.top.push_back({iso639_3(language3[i]), percent3[i]});
        }
        return summary;
    }
};

}  // namespace

// The detector is built on the first call and shared from then on.
const LanguageDetector& cld2_detector() {
    static const Cld2Detector detector;
    return detector;
}

}  // namespace kavo::translate
