/*
 * Checks that drawing_environment sets nothing when there is a GPU, and without one exactly two
 * variables, in a fixed order.
 */
#include <gtest/gtest.h>

#include "shell/drawing_environment.h"

namespace kavo::shell {
namespace {

using shell::EnvironmentVariable;

TEST(DrawingEnvironment, TellsGtkAndWebKitThereIsNoGlOnlyWithoutAGpu) {
    EXPECT_TRUE(drawing_environment(true).empty());
    const auto without = drawing_environment(false);
    const EnvironmentVariable expected[] = {
        {"GDK_GL", "disable"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    };
    // Stops on a different size, since the loop indexes expected by it.
    ASSERT_EQ(without.size(), std::size(expected));
    for (std::size_t i = 0; i < without.size(); ++i) EXPECT_EQ(without[i], expected[i]) << expected[i].name;
}

}  // namespace
}  // namespace kavo::shell
