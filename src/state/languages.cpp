/*
 * Holds the language table and the native texts, and picks languages from the user's locale
 * settings. system_preferred_languages turns the environment into an ordered list of tags;
 * default_native_language and interface_language walk such a list and take the first tag that they
 * can use. Tags are compared by lower-cased subtags, while the codes given back keep the table's
 * spelling, such as "zh-Hans".
 */
#include "state/languages.h"

#include <cstdlib>

namespace kavo::state {

// The row count is part of the type, here and in the header. Change both when adding or removing a
// row: too many rows do not compile, and too few leave blank ones at the end.
const std::array<Language, 20> LANGUAGES = {{
    {"en", "English", "English"},
    {"zh-Hans", "Chinese (Simplified)", "简体中文"},
    {"zh-Hant", "Chinese (Traditional)", "繁體中文"},
    {"ja", "Japanese", "日本語"},
    {"ko", "Korean", "한국어"},
    {"es", "Spanish", "Español"},
    {"fr", "French", "Français"},
    {"de", "German", "Deutsch"},
    {"pt", "Portuguese", "Português"},
    {"it", "Italian", "Italiano"},
    {"ru", "Russian", "Русский"},
    {"uk", "Ukrainian", "Українська"},
    {"pl", "Polish", "Polski"},
    {"nl", "Dutch", "Nederlands"},
    {"tr", "Turkish", "Türkçe"},
    {"ar", "Arabic", "العربية"},
    {"hi", "Hindi", "हिन्दी"},
    {"id", "Indonesian", "Bahasa Indonesia"},
    {"vi", "Vietnamese", "Tiếng Việt"},
    {"th", "Thai", "ไทย"},
}};

// The pointer leads into the constant table, so it stays valid and is not the caller's to free.
// Null means that no row has the code.
const Language* find_language(std::string_view code) {
    for (const auto& language : LANGUAGES) {
        if (language.code == code) return &language;
    }
    return nullptr;
}

ordered_json language_json(const Language& language) {
    ordered_json out = ordered_json::object();
    out["code"] = language.code;
    out["englishName"] = language.english_name;
    out["nativeName"] = language.native_name;
    return out;
}

namespace {

const NativeTexts ENGLISH{"Open Kavo", "Settings…", "Quit Kavo", "Select some text first.",
                           "Customer service has replied. Open Help & support to read it."};
const NativeTexts KOREAN{"Kavo 열기", "설정…", "Kavo 종료", "먼저 텍스트를 선택하세요.",
                          "고객 지원에서 답변했습니다. 「도움말 및 고객 지원」에서 확인하세요."};
const NativeTexts JAPANESE{"Kavo を開く", "設定…", "Kavo を終了", "先にテキストを選択してください。",
                            "サポートから返信がありました。「ヘルプとサポート」を開いてご覧ください。"};
const NativeTexts SIMPLIFIED_CHINESE{"打开 Kavo", "设置…", "退出 Kavo", "请先选中一些文字。",
                                     "客服回复了你，请打开「帮助与客服」查看。"};

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        // Changes only A to Z, whatever the process's locale, and leaves other bytes alone.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Subtags of a tag split on "-" and "_", ASCII-lower-cased; the first is the
// primary one.
std::vector<std::string> subtags(std::string_view tag) {
    // Never returns an empty list, so callers may use front() unchecked: "zh_Hant-TW" gives "zh",
    // "hant", "tw", and an empty tag gives one empty part.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto cut = tag.find_first_of("-_", start);
        parts.push_back(ascii_lower(tag.substr(start, cut == std::string_view::npos ? cut : cut - start)));
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    return parts;
}

// "ja_JP.UTF-8@euro" -> "ja_JP"; nothing for C, POSIX and empty entries.
std::optional<std::string> locale_tag(std::string_view entry) {
    // Cuts before the comparison, so "C.UTF-8" is dropped just as "C" is.
    auto tag = entry.substr(0, entry.find_first_of(".@"));
    if (tag.empty() || tag == "C" || tag == "POSIX") return std::nullopt;
    return std::string(tag);
}

const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

const NativeTexts& native_texts(std::string_view interface_language) {
    if (interface_language == "ko") return KOREAN;
    if (interface_language == "ja") return JAPANESE;
    if (interface_language == "zh-Hans") return SIMPLIFIED_CHINESE;
    return ENGLISH;
}

std::vector<std::string> system_preferred_languages() {
    std::vector<std::string> out;
    if (const char* list = non_empty_env("LANGUAGE")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            auto cut = rest.find(':');
            // Empty entries yield no tag: "de::fr" gives "de" and "fr".
            if (auto tag = locale_tag(rest.substr(0, cut))) out.push_back(*tag);
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = non_empty_env(name)) {
            if (auto tag = locale_tag(value)) out.push_back(*tag);
            // Stops at the first variable that is set, even if it gave no tag: with LC_ALL=C, a
            // LANG of ja_JP.UTF-8 is not looked at.
            break;
        }
    }
    return out;
}

std::string default_native_language(const std::vector<std::string>& preferred) {
    for (const auto& tag : preferred) {
        auto parts = subtags(tag);
        const auto& primary = parts.front();
        if (primary.empty()) continue;
        // Chinese needs its own branch, because the table has no plain "zh" row. Region or script
        // decides: "zh_TW" gives "zh-Hant", "zh_CN" gives "zh-Hans".
        if (primary == "zh") {
            for (std::size_t i = 1; i < parts.size(); ++i) {
                const auto& p = parts[i];
                if (p == "tw" || p == "hk" || p == "mo" || p == "hant") return "zh-Hant";
            }
            return "zh-Hans";
        }
        const Language* row = find_language(primary);
        // English and languages outside the table are skipped in favour of later tags: "en_US",
        // "fr_FR" gives "fr". A list with nothing else ends at the fallback below.
        if (row && row->code != "en") return std::string(row->code);
    }
    return "zh-Hans";
}

std::string default_native_language() { return default_native_language(system_preferred_languages()); }

std::string interface_language(std::string_view value, const std::vector<std::string>& preferred) {
    // A supported code is returned as it is; other values, such as "fr" or an empty one, are
    // resolved from the preferred list.
    if (value == "en" || value == "ja" || value == "ko" || value == "zh-Hans") return std::string(value);
    for (const auto& tag : preferred) {
        auto primary = subtags(tag).front();
        // Unlike in default_native_language, English counts as a match here. The first supported
        // language wins: "fr_FR", "ko_KR", "en_US" gives "ko". Every "zh" tag gives "zh-Hans",
        // since the interface has no Traditional Chinese.
        if (primary == "en") return "en";
        if (primary == "zh") return "zh-Hans";
        if (primary == "ja") return "ja";
        if (primary == "ko") return "ko";
    }
    return "en";
}

std::string interface_language(std::string_view value) {
    return interface_language(value, system_preferred_languages());
}

}  // namespace kavo::state
