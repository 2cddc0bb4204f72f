/*
 * Turns the text of a shortcut into modifier bits and an X keysym name. parse_accelerator cuts the
 * text at each "+", has modifier() judge every piece but the last and key() the last one, and one
 * refused piece makes the whole text fail. Both lookups work on lowercased names, so letter case
 * makes no difference. Nothing is kept between calls except the two constant tables.
 */
#include "background/accelerator.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <vector>

namespace kavo::background {

namespace {

// Goes through unsigned char because std::tolower is undefined for negative values, which bytes
// above 127 can be as plain char.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Expects a lowercased name. Several spellings share one bit, so "ctrl" and "control" count as the
// same modifier when parse_accelerator looks for repeats.
std::optional<std::uint8_t> modifier(const std::string& name) {
    static const std::unordered_map<std::string, std::uint8_t> table = {
        {"control", Accelerator::control}, {"ctrl", Accelerator::control},
        {"commandorcontrol", Accelerator::control}, {"cmdorctrl", Accelerator::control},
        {"alt", Accelerator::alt},         {"option", Accelerator::alt},
        {"shift", Accelerator::shift},     {"super", Accelerator::super},
        {"meta", Accelerator::super},      {"command", Accelerator::super},
        {"cmd", Accelerator::super},
    };
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// Tries the forms in turn: one character, "key" and "digit" codes, function keys, numpad digits,
// then the table of names. The character "C" and the code "KeyC" both come out as "c". A lone
// punctuation character is refused; it has to be spelled out, as in "comma".
std::optional<std::string> key(const std::string& original) {
    const std::string name = lower(original);
    if (name.size() == 1) {
        unsigned char c = static_cast<unsigned char>(name[0]);
        if (std::isalnum(c)) return name;
    }
    // The exact length keeps longer words out: "keyc" has 4 characters and yields "c", while
    // "keycc" falls through to the table and is refused.
    if (name.size() == 4 && name.rfind("key", 0) == 0 && std::isalpha(static_cast<unsigned char>(name[3])))
        return name.substr(3);
    if (name.size() == 6 && name.rfind("digit", 0) == 0 && std::isdigit(static_cast<unsigned char>(name[5])))
        return name.substr(5);
    // Two or three characters starting with "f" are settled here and never reach the table, so a
    // new name of that shape would have to be handled before this test.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int n = 0;
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
            // For "f12" n goes 1, then 1 * 10 + 2 = 12, giving "F12". "f0" and "f25" fall outside
            // 1 to 24 and are refused.
            n = n * 10 + (name[i] - '0');
        }
        if (n >= 1 && n <= 24) return "F" + std::to_string(n);
        return std::nullopt;
    }
    if (name.size() == 7 && name.rfind("numpad", 0) == 0 && std::isdigit(static_cast<unsigned char>(name[6])))
        return std::string("KP_") + name[6];
    static const std::unordered_map<std::string, std::string> named = {
        {"space", "space"},         {"enter", "Return"},          {"return", "Return"},
        {"tab", "Tab"},             {"escape", "Escape"},         {"esc", "Escape"},
        {"backspace", "BackSpace"}, {"delete", "Delete"},         {"insert", "Insert"},
        {"home", "Home"},           {"end", "End"},               {"pageup", "Prior"},
        {"pagedown", "Next"},       {"arrowup", "Up"},            {"up", "Up"},
        {"arrowdown", "Down"},      {"down", "Down"},             {"arrowleft", "Left"},
        {"left", "Left"},           {"arrowright", "Right"},      {"right", "Right"},
        {"minus", "minus"},         {"equal", "equal"},           {"bracketleft", "bracketleft"},
        {"bracketright", "bracketright"}, {"backslash", "backslash"}, {"semicolon", "semicolon"},
        {"quote", "apostrophe"},    {"backquote", "grave"},       {"comma", "comma"},
        {"period", "period"},       {"slash", "slash"},           {"numpadadd", "KP_Add"},
        {"numpadsubtract", "KP_Subtract"}, {"numpadmultiply", "KP_Multiply"},
        {"numpaddivide", "KP_Divide"}, {"numpaddecimal", "KP_Decimal"}, {"numpadenter", "KP_Enter"},
    };
    // The table's keys must be lowercase, since the name was lowercased above; its values keep the
    // exact case of the keysym names.
    auto it = named.find(name);
    if (it == named.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// "Ctrl+Shift+KeyC" gives modifiers 1 | 4 = 5 and keysym "c". A key alone, such as "F5", is
// accepted with modifiers 0. Spaces are not trimmed, so "Ctrl + C" fails.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto plus = text.find('+', start);
        // Empty pieces are kept: "Ctrl+" ends in an empty piece that key() refuses, and "+C"
        // starts with one that modifier() refuses.
        parts.emplace_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    Accelerator out;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto m = modifier(lower(parts[i]));
        // A bit that is already set means the modifier was named twice, so "Ctrl+Control+C" is
        // refused, not merged.
        if (!m || (out.modifiers & *m)) return std::nullopt;
        out.modifiers |= *m;
    }
    auto k = key(parts.back());
    if (!k) return std::nullopt;
    out.keysym = *k;
    return out;
}

}  // namespace kavo::background
