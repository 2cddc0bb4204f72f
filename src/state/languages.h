#pragma once
// The language table, the program's own texts, and how the user's languages
// are resolved from the system.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kavo::state {

struct Language {
    std::string_view code;
    std::string_view english_name;
    std::string_view native_name;
};

extern const std::array<Language, 20> LANGUAGES;

// The row whose code equals `code` exactly (case-sensitive).
const Language* find_language(std::string_view code);

// {"code", "englishName", "nativeName"} in that order.
ordered_json language_json(const Language& language);

// The program's texts outside the web interface, one row per interface language.
struct NativeTexts {
    std::string_view open;
    std::string_view settings;
    std::string_view quit;
    std::string_view nothing_selected;
    std::string_view support_replied;
};

// The row of "ko", "ja" or "zh-Hans"; the en row for every other code.
const NativeTexts& native_texts(std::string_view interface_language);

// The user's preferred languages, most preferred first, from the locale
// environment: the entries of LANGUAGE, then the first set one of LC_ALL,
// LC_MESSAGES and LANG. The codeset (".UTF-8") and modifier ("@euro") are
// stripped; empty entries, "C" and "POSIX" are left out.
std::vector<std::string> system_preferred_languages();

// The default nativeLanguage for a list of language tags.
std::string default_native_language(const std::vector<std::string>& preferred);
std::string default_native_language();

// "en", "ja", "ko" or "zh-Hans" for an interfaceLanguage value.
std::string interface_language(std::string_view value, const std::vector<std::string>& preferred);
std::string interface_language(std::string_view value);

}  // namespace kavo::state
