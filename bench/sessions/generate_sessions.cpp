// Writes synthetic Claude Code session folders for trying the readers by hand:
//   kavo_generate_sessions <claude folder> [megabytes per file] [files] [seed]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "session_generator.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <claude folder> [megabytes per file] [files] [seed]\n", argv[0]);
        return 2;
    }
    kavo::bench::GeneratorOptions options;
    if (argc > 2) options.claude_file_bytes = std::strtoull(argv[2], nullptr, 10) << 20;
    if (argc > 3) options.claude_sessions = std::atoi(argv[3]);
    if (argc > 4) options.seed = std::strtoull(argv[4], nullptr, 10);
    for (const auto& file : kavo::bench::generate_claude_sessions(argv[1], options)) std::printf("%s\n", file.c_str());
    return 0;
}
