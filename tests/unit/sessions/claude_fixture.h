#pragma once
// Loads a record fixture as its lines with their byte offsets.
#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kavo::sessions::testing {

struct FixtureLine {
    std::string bytes;  // with its line feed, when it has one
    std::uint64_t offset = 0;
};

inline std::vector<FixtureLine> fixture_lines(const std::string& name) {
    std::string text = kavo::test::read_file(std::string(KAVO_FIXTURES_DIR) + "/claude/" + name);
    std::vector<FixtureLine> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto lf = text.find('\n', pos);
        std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        lines.push_back({text.substr(pos, end - pos), pos});
        pos = end;
    }
    return lines;
}

}  // namespace kavo::sessions::testing
