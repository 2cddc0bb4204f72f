/*
 * Checks that the GPU probe wants a render node in the folder, and that a display card alone does
 * not count.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "web_extension/render_node.h"
#include "support/temp_dir.h"

namespace kavo::web_extension {
namespace {

TEST(RenderNode, OnlyAnOpenableRenderNodeCounts) {
    struct Case {
        const char* name;
        std::vector<std::string> nodes;
        bool expected;
    };
    const Case cases[] = {
        {"no folder", {}, false},
        {"a display card only", {"card0"}, false},
        {"a render node", {"card0", "renderD128"}, true},
        {"a render node among others", {"by-path", "renderD129"}, true},
    };
    for (const auto& c : cases) {
        test::TempDir temp;
        const auto dri = temp.path() / "dri";
        // With no nodes the folder itself is absent, so the probe gets a path that does not exist.
        if (!c.nodes.empty()) std::filesystem::create_directory(dri);
        // Plain files play the device nodes, so the test needs no GPU.
        for (const auto& node : c.nodes) std::ofstream(dri / node).put('\0');
        EXPECT_EQ(has_gpu_render_node(dri), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kavo::web_extension
