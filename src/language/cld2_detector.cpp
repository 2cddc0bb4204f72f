// CLD2 behind the LanguageDetector interface.
#include <cstdio>  // the CLD2 header uses FILE without including it

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <string>
#include <unordered_map>

#include "language/language_identifier.h"

namespace kavo::language {

namespace {

// CLD2's codes for the program's languages, mapped to ISO 639-3; both of
// CLD2's Chinese scripts are Mandarin.
const std::unordered_map<std::string, std::string>& cld2_to_iso() {
    static const std::unordered_map<std::string, std::string> known = {
        {"en", "eng"}, {"zh", "cmn"}, {"zh-Hant", "cmn"}, {"ja", "jpn"}, {"ko", "kor"},
        {"es", "spa"}, {"fr", "fra"}, {"de", "deu"},      {"pt", "por"}, {"it", "ita"},
        {"ru", "rus"}, {"uk", "ukr"}, {"pl", "pol"},      {"nl", "nld"}, {"tr", "tur"},
        {"ar", "ara"}, {"hi", "hin"}, {"id", "ind"},      {"vi", "vie"}, {"th", "tha"},
    };
    return known;
}

std::string iso639_3(CLD2::Language language) {
    const auto& known = cld2_to_iso();
    const char* code = CLD2::LanguageCode(language);
    std::string text = code ? code : "";
    auto it = known.find(text);
    return it == known.end() ? "cld2:" + text : it->second;
}

// CLD2's code for a language (ISO 639-3), or none.
const char* cld2_code(std::string_view iso) {
    if (iso.empty()) return nullptr;
    for (const auto& [code, known] : cld2_to_iso())
        if (known == iso && code != "zh-Hant") return code.c_str();
    return nullptr;
}

class Cld2Detector : public LanguageDetector {
public:
    DetectorSummary summarize(std::string_view text, std::string_view hint) const override {
        DetectorSummary summary;
        if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return summary;
        // A hint goes in as the content language as well: the language hint
        // alone barely moves CLD2's verdict on short text.
        const char* hinted = cld2_code(hint);
        CLD2::CLDHints hints{hinted, nullptr, CLD2::UNKNOWN_ENCODING,
                             hinted ? CLD2::GetLanguageFromName(hinted) : CLD2::UNKNOWN_LANGUAGE};
        CLD2::Language language3[3];
        int percent3[3] = {0, 0, 0};
        double score3[3] = {0, 0, 0};
        int text_bytes = 0;
        int valid_prefix = 0;
        bool reliable = false;
        CLD2::ExtDetectLanguageSummaryCheckUTF8(text.data(), static_cast<int>(text.size()), true, &hints,
                                                CLD2::kCLDFlagBestEffort, language3, percent3, score3, nullptr,
                                                &text_bytes, &reliable, &valid_prefix);
        summary.reliable = reliable;
        for (int i = 0; i < 3; ++i) {
            if (language3[i] == CLD2::UNKNOWN_LANGUAGE || percent3[i] <= 0) continue;
            summary.top.push_back({iso639_3(language3[i]), percent3[i], score3[i]});
        }
        return summary;
    }
};

}  // namespace

const LanguageDetector& cld2_detector() {
    static const Cld2Detector detector;
    return detector;
}

}  // namespace kavo::language
