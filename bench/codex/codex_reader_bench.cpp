// Throughput of the Codex record reader on a realistic mix of lines, next to
// a plain simdjson On-Demand walk of the same bytes as the reference.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "sessions/codex/codex_record.h"
#include "sessions/record_files.h"
#include "sessions/record_json.h"

namespace {

using kavo::sessions::codex::read_codex_record;

std::string escaped_text(std::mt19937& rng, std::size_t length) {
    static const char words[] = "the build fails because a test reads \\\"stale\\\" data\\n";
    std::string out;
    while (out.size() < length) out += words[rng() % (sizeof(words) - 1)];
    return out;
}

// Mostly small event and tool lines, some long tool outputs, rare pictures
// (left out of the second set, whose bytes are all text).
std::vector<std::string> make_lines(bool pictures) {
    // The fixed seed starts both calls from the same numbers, and the picture branch draws nothing
    // more from rng, so the two sets hold the same lines in the same order apart from the
    // pictures.
    std::mt19937 rng(7);
    std::vector<std::string> lines;
    for (int i = 0; i < 4000; ++i) {
        // kind runs from 0 to 99 and the limits below are cumulative: 30% token counts, 20% calls,
        // 25% call outputs, 20% replies, 4% prompts and 1% pictures, which is about 40 pictures in
        // 4,000 lines.
        int kind = static_cast<int>(rng() % 100);
        std::string ts = R"({"timestamp":"2025-09-01T10:00:00.000Z",)";
        if (kind < 30) {
            lines.push_back(ts + R"("type":"event_msg","payload":{"type":"token_count","info":{"total":123456,"last":[1,2,3]}}})");
        } else if (kind < 50) {
            lines.push_back(ts + R"("type":"response_item","payload":{"type":"function_call","name":"shell","arguments":"{\"command\":[\"bash\",\"-lc\",\"rg -n foo src\"],\"workdir\":\"/w\"}","call_id":"call_)" +
                            std::to_string(i) + "\"}}");
        } else if (kind < 75) {
            // Heavy-tailed output lengths.
            std::size_t length = 200 + static_cast<std::size_t>(std::exponential_distribution<>(1.0 / 6000)(rng));
            // The rate of 1/6000 gives a mean of 6,000, so with the floor of 200 an output asks
            // for about 6,200 characters on average.
            lines.push_back(ts + R"("type":"response_item","payload":{"type":"function_call_output","call_id":"call_)" +
                            std::to_string(i) + R"(","output":")" + escaped_text(rng, length) + "\"}}");
        } else if (kind < 95) {
            lines.push_back(ts + R"("type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")" +
                            escaped_text(rng, 800) + "\"}]}}");
        } else if (kind < 99) {
            lines.push_back(ts + R"("type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"## My request for Codex:\nFix it"}]}})");
        } else if (pictures) {
            // 2 << 20 is 2,097,152 characters, so some 40 such lines outweigh the rest of the set
            // in bytes.
            lines.push_back(ts + R"("type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_image","image_url":"data:image/png;base64,)" +
                            std::string(2 << 20, 'A') + "\"}]}}");
        } else {
            // Nothing was pushed for this number, so falling through would put a second newline on
            // the line before.
            continue;
        }
        // The newline counts in size(), which lets BM_CodexReader add sizes up into file offsets
        // and BM_CodexWholeRead write the lines without a separator.
        lines.back() += '\n';
    }
    return lines;
}

// Argument 1: with pictures; 0: text only.
bool with_pictures = true;

// Both sets are built on the first call and kept until the process ends. with_pictures picks one
// of them on every call, so a benchmark has to set it before it asks for lines() or total_bytes().
const std::vector<std::string>& lines() {
    static const std::vector<std::string> all = make_lines(true), text = make_lines(false);
    return with_pictures ? all : text;
}

std::int64_t total_bytes() {
    std::int64_t n = 0;
    for (const auto& l : lines()) n += static_cast<std::int64_t>(l.size());
    return n;
}

void BM_CodexReader(benchmark::State& state) {
    with_pictures = state.range(0) != 0;
    const std::int64_t bytes = total_bytes();  // builds the lines before timing
    for (auto _ : state) {
        std::uint64_t offset = 0;
        for (const auto& line : lines()) {
            // offset is where the line would start if the set stood in one file. DoNotOptimize
            // keeps the compiler from dropping a result that is not used.
            benchmark::DoNotOptimize(read_codex_record(line, offset));
            offset += line.size();
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_CodexReader)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The reference: simdjson On-Demand parsing the same lines, every value
// walked and checked, nothing kept.
void BM_SimdjsonWalk(benchmark::State& state) {
    with_pictures = state.range(0) != 0;
    const std::int64_t bytes = total_bytes();
    for (auto _ : state) {
        for (const auto& line : lines()) {
            namespace rj = kavo::sessions::record_json;
            simdjson::ondemand::object object;
            // A line that begin refuses is passed over, and a failure further in ends the walk of
            // that line alone.
            if (!rj::LineParser::for_this_thread().begin(line, object)) continue;
            for (auto field : object) {
                simdjson::ondemand::value value;
                if (field.value().get(value) || !rj::skip(value)) break;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SimdjsonWalk)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A whole read of a record file made of the same lines: reading, folding and
// naming together.
void BM_CodexWholeRead(benchmark::State& state) {
    namespace fs = std::filesystem;
    with_pictures = state.range(0) != 0;
    fs::path folder = fs::temp_directory_path() / "kavo-bench-codex" / "sessions";
    fs::create_directories(folder);
    fs::path file = folder / "rollout-bench-0199a0b1-1111-7222-8333-944445555666.jsonl";
    {
        // The inner scope closes the stream, so the whole file is written out before the first
        // read.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const auto& line : lines()) out << line;
    }
    const std::vector<kavo::sessions::SessionRoot> roots = {{folder, kavo::sessions::Agent::codex}};
    for (auto _ : state)
        benchmark::DoNotOptimize(kavo::sessions::read_whole_session(roots, kavo::sessions::Agent::codex, file));
    state.SetBytesProcessed(state.iterations() * total_bytes());
    state.counters["MB"] = static_cast<double>(total_bytes()) / 1e6;
    // parent_path() is kavo-bench-codex, so the folder made for this run goes together with its
    // sessions folder and the file.
    fs::remove_all(folder.parent_path());
}
BENCHMARK(BM_CodexWholeRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
