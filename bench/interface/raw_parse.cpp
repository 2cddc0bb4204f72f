// The floor of opening a session: a plain simdjson parse of every line of the
// file, warm, as the sessions benchmark takes it. Prints the median of the
// runs in milliseconds.
//   raw_parse FILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <simdjson.h>

#include "file_lines.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: raw_parse FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    simdjson::dom::parser parser;
    std::vector<double> times;
    std::size_t objects = 0;
    for (int run = 0; run <= runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const bool read = kavo::bench::for_each_line(argv[1], [&](std::string_view line, std::uint64_t) {
            simdjson::dom::element doc;
            if (!parser.parse(line.data(), line.size()).get(doc)) objects += doc.is_object();
        });
        if (!read) {
            std::fprintf(stderr, "raw_parse: cannot read %s\n", argv[1]);
            return 1;
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (run > 0) times.push_back(took.count());  // the first run warms the page cache
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f %zu\n", times[times.size() / 2], objects / static_cast<std::size_t>(runs + 1));
    return 0;
}
