// Reading a 100 MB Claude Code session file from its lines to the
// SessionUpdate JSON, beside the plain simdjson parse of the same lines in the
// same run, and the peak memory of one whole read.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "file_lines.h"
#include "session_generator.h"
#include "sessions/claude/claude_record.h"
#include "sessions/model_json.h"

namespace {

namespace fs = std::filesystem;
using namespace kavo;

// 100 << 20 is 104,857,600 bytes. It is both the size asked of the generator and the least size at
// which an existing file is used again.
constexpr std::uint64_t FILE_BYTES = 100ull << 20;

// The static is set by the first call, which may write the file; later calls return the same path
// at once. The file stays on disk between runs. An unset or empty KAVO_BENCH_DIR falls back to the
// system's temporary folder.
const fs::path& bench_file() {
    static const fs::path path = [] {
        const char* dir = std::getenv("KAVO_BENCH_DIR");
        fs::path root = dir && *dir ? fs::path(dir) : fs::temp_directory_path() / "kavo-bench-sessions";
        fs::path file = root / "projects" / "-home-mina-work-shop" / "5b0c2f4e-bench-100mb-seed7.jsonl";
        std::error_code ec;
        if (!fs::exists(file, ec) || fs::file_size(file, ec) < FILE_BYTES) {
            bench::GeneratorOptions options;
            bench::write_claude_session(file, FILE_BYTES, options, 7);
        }
        return file;
    }();
    return path;
}

// Collects the entries of all lines in one vector before the update is built and serialized, so
// the peak memory of a call covers the parsed entries as well as the JSON text.
std::string read_to_update_json(const fs::path& file, std::size_t* entries_out = nullptr) {
    std::vector<sessions::Entry> entries;
    bench::for_each_line(file, [&](std::string_view line, std::uint64_t offset) {
        auto parsed = sessions::claude::read_claude_record(line, offset);
        for (auto& e : parsed.entries) entries.push_back(std::move(e));
    });
    // The count has to be taken here, because the vector is moved away in the next statement.
    if (entries_out) *entries_out = entries.size();
    auto update = sessions::build_session_update({sessions::Agent::claude_code, file.stem().string(), "Bench", "shop"},
                                                 file, sessions::FollowReason::opened, true, std::move(entries), {});
    return sessions::serialize_session_update(update);
}

// Finds the line of /proc/self/status that starts with `field` and reads the number after it;
// strtol skips the blanks and stops before the unit. "VmRSS:   51200 kB" gives 51200. The answer
// is -1 when no line matches.
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

void BM_ClaudeReadPeakMemory(benchmark::State& state) {
    const auto& file = bench_file();
    double file_mb = static_cast<double>(fs::file_size(file)) / (1 << 20);
    for (auto _ : state) {
        // Peak resident size from here on (writing 5 resets the high-water mark).
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        // The starting size is subtracted from the peak below, so memory the process already held
        // does not count as the cost of the read. With 51,200 KiB before and a peak of 256,000
        // KiB, peak_mb is 200.
        long before = status_kib("VmRSS:");
        std::string answer = read_to_update_json(file);
        long peak = status_kib("VmHWM:");
        state.counters["peak_mb"] = static_cast<double>(peak - before) / 1024;
        state.counters["file_mb"] = file_mb;
        state.counters["answer_mb"] = static_cast<double>(answer.size()) / (1 << 20);
        benchmark::DoNotOptimize(answer);
    }
}
// Registered first, it runs by default before the other two benchmarks have grown the heap.
BENCHMARK(BM_ClaudeReadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RawSimdjsonParse(benchmark::State& state) {
    const auto& file = bench_file();
    // One parser serves all lines and iterations, so its buffers are reused and not allocated anew
    // for each line.
    simdjson::dom::parser parser;
    std::size_t objects = 0;
    for (auto _ : state) {
        bench::for_each_line(file, [&](std::string_view line, std::uint64_t) {
            simdjson::dom::element doc;
            // get returns an error code that is zero on success, so the count grows only for lines
            // that parsed and whose top value is an object.
            if (!parser.parse(line.data(), line.size()).get(doc)) objects += doc.is_object();
        });
    }
    benchmark::DoNotOptimize(objects);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}
BENCHMARK(BM_RawSimdjsonParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ClaudeReadToUpdateJson(benchmark::State& state) {
    const auto& file = bench_file();
    std::size_t entries = 0, answer = 0;
    for (auto _ : state) {
        auto json = read_to_update_json(file, &entries);
        answer = json.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["answer_mb"] = static_cast<double>(answer) / (1 << 20);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}
BENCHMARK(BM_ClaudeReadToUpdateJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the figures of every run for the summary lines.
class Keeping : public benchmark::ConsoleReporter {
public:
    // The base class still prints its table. The figures are filed under the bare function name,
    // without suffixes such as the minimum time, which is what main looks up; a later run of the
    // same function overwrites the earlier values.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            for (const auto& [name, counter] : run.counters) figures[run.run_name.function_name][name] = counter.value;
    }
    std::map<std::string, std::map<std::string, double>> figures;
};

}  // namespace

// The benchmark's own table goes to standard error; standard output gets the
// "name: value unit" lines that bench/run collects.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Keeping reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Gives nothing when a benchmark did not run, for instance because a filter left it out, or
    // did not set the counter. `line` then prints nothing, so a missing figure does not appear as
    // zero.
    auto figure = [&](const char* run, const char* counter) -> std::optional<double> {
        auto r = reporter.figures.find(run);
        if (r == reporter.figures.end()) return std::nullopt;
        auto c = r->second.find(counter);
        if (c == r->second.end()) return std::nullopt;
        return c->second;
    };
    auto line = [](const char* name, std::optional<double> value, const char* unit) {
        if (value) std::printf("%s: %.2f %s\n", name, *value, unit);
    };
    constexpr double mb = 1 << 20;
    auto read = figure("BM_ClaudeReadToUpdateJson", "bytes_per_second");
    auto raw = figure("BM_RawSimdjsonParse", "bytes_per_second");
    line("claude_read_throughput", read ? std::optional(*read / mb) : std::nullopt, "MB/s");
    line("claude_raw_parse_throughput", raw ? std::optional(*raw / mb) : std::nullopt, "MB/s");
    if (read && raw) line("claude_read_share_of_raw_parse", *read / *raw, "ratio");
    auto peak = figure("BM_ClaudeReadPeakMemory", "peak_mb");
    auto file = figure("BM_ClaudeReadPeakMemory", "file_mb");
    auto answer = figure("BM_ClaudeReadPeakMemory", "answer_mb");
    line("claude_read_peak_memory", peak, "MB");
    line("claude_read_file_size", file, "MB");
    line("claude_read_answer_size", answer, "MB");
    // A file of 100 MB with an answer of 50 MB and a peak growth of 150 MB gives 1.00.
    if (peak && file && answer) line("claude_read_peak_share_of_file_plus_answer", *peak / (*file + *answer), "ratio");
    return 0;
}
