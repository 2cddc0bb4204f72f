#include <gtest/gtest.h>

#include "background/accelerator.h"

namespace kavo {
namespace {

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
    for (const char* text : {"", "Control+", "+C", "Control+Alt", "Control+Control+C", "Hyper+C", "Control+F25",
                             "Control+KeyCC", "Control+C+D", "Control+é"}) {
        EXPECT_FALSE(parse_accelerator(text)) << text;
    }
}

}  // namespace
}  // namespace kavo
