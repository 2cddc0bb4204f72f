/*
 * Checks how a shortcut's text is turned into modifier bits and a keysym name. The first two tests
 * are tables of accepted and refused spellings. The last one joins this parser to the key table of
 * the settings dialog, so that a key added there without support here fails the test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "background/accelerator.h"

namespace kavo::background {
namespace {

// The modifiers are bits of one byte and are joined with |, so their order in the text leaves no
// trace in the result.
constexpr auto C = Accelerator::control;
constexpr auto A = Accelerator::alt;
constexpr auto S = Accelerator::shift;
constexpr auto W = Accelerator::super;

TEST(Accelerator, ParsesCharactersAndWebKeyCodes) {
    struct Case {
        const char* text;
        std::uint8_t modifiers;
        const char* keysym;
    };
    // Letters and digits may be written plainly or as key codes: "C" and "KeyC" both give "c", and
    // "Digit5" gives "5". Modifier names are also taken in lower case and as "ctrl", and a key may
    // stand without a modifier.
    const Case cases[] = {
        {"Control+Alt+C", C | A, "c"},
        {"Control+Alt+KeyC", C | A, "c"},
        {"Control+Alt+N", C | A, "n"},
        {"Control+Shift+Super+Digit5", C | S | W, "5"},
        {"Alt+F12", A, "F12"},
        {"Control+Space", C, "space"},
        {"Shift+ArrowUp", S, "Up"},
        {"Control+Backquote", C, "grave"},
        {"Super+Numpad7", W, "KP_7"},
        {"ctrl+alt+c", C | A, "c"},
        {"F1", 0, "F1"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(parsed->keysym, c.keysym) << c.text;
    }
}

TEST(Accelerator, RefusesWhatIsNoShortcut) {
    // Among the refused are a missing key, a modifier given twice, an unknown modifier, two keys,
    // and names just past a valid one, such as F25.
    for (const char* text : {"", "Control+", "+C", "Control+Alt", "Control+Control+C", "Hyper+C", "Control+F25",
                             "Control+KeyCC", "Control+C+D", "Control+é"}) {
        EXPECT_FALSE(parse_accelerator(text)) << text;
    }
}

// The settings dialog records the held modifiers, in this order, and one of
// these physical key codes; every such accelerator must register.
TEST(Accelerator, AcceptsEveryShortcutTheRecorderWrites) {
    std::ifstream file(KAVO_WEB_SOURCE_DIR "/settings/shortcutKeys.json");
    ASSERT_TRUE(file) << "the recorder's key table";
    const auto codes = nlohmann::json::parse(file).at("codes");
    // Without a lower bound, an empty table would let the loops below pass without checking
    // anything.
    ASSERT_GT(codes.size(), 90u);
    const char* heldModifiers[] = {"Control+", "Alt+", "Control+Alt+", "Control+Shift+", "Alt+Shift+", "Super+",
                                   "Control+Alt+Shift+Super+"};
    for (const auto& code : codes) {
        for (const char* held : heldModifiers) {
            const std::string text = held + code.get<std::string>();
            auto parsed = parse_accelerator(text);
            ASSERT_TRUE(parsed) << text;
            EXPECT_FALSE(parsed->keysym.empty()) << text;
        }
    }
    const auto all = parse_accelerator("Control+Alt+Shift+Super+KeyK");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->modifiers, C | A | S | W);
    EXPECT_EQ(all->keysym, "k");
}

}  // namespace
}  // namespace kavo::background
