#pragma once
// Prose text (code blanked out) and which of two languages a text is in.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language/language_identifier.h"

namespace kavo::language {

enum class ScriptClass { latin, han, kana, hangul, cyrillic, arabic, devanagari, thai };

inline constexpr double MIN_SCRIPT_SHARE = 0.2;
inline constexpr double MIN_DETECT_CONFIDENCE = 0.9;

// The text with fenced code blocks and code-like spans (inline code, web
// addresses, paths, file names, options, calls, identifiers) each turned into
// one space. Never fails.
std::string prose_text(std::string_view text);

// The class of one code point, or none.
std::optional<ScriptClass> script_class_of(char32_t c);
std::vector<ScriptClass> script_classes(std::string_view language_code);
// ISO 639-3 code of the identifier's language for a language code, or none.
std::optional<std::string> detector_language(std::string_view language_code);

// `a` or `b` (the texts as passed in) when the text is written in that
// language, else none.
std::optional<std::string> which_language(std::string_view text, std::string_view a, std::string_view b);
std::optional<std::string> which_language(std::string_view text, std::string_view a, std::string_view b,
                                          const LanguageIdentifier& identifier);
// The same for a text prose_text has already made.
std::optional<std::string> which_language_of_prose(std::string_view prose, std::string_view a, std::string_view b,
                                                   const LanguageIdentifier& identifier);

// Whether a text holds at least `least` letters (Unicode Alphabetic); it is
// read only that far.
bool has_letters(std::string_view text, std::size_t least);
// has_letters(prose_text(text), least), with the text blanked only as far
// as the letters are found.
bool prose_has_letters(std::string_view text, std::size_t least);

// False only when `a` and `b` are told apart by their scripts and the text
// holds no letter of a script that is `b`'s and not `a`'s: then
// which_language cannot name `b`, whatever of the text is code.
bool may_be_second_language(std::string_view text, std::string_view a, std::string_view b);

}  // namespace kavo::language
