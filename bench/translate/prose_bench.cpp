// prose_text on agent-reply-like text (Markdown, code spans, fences, paths,
// identifiers), reported beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "language/masker.h"

namespace {

// Appends randomly chosen pieces until the text has at least target_bytes. The last piece is added
// whole, so the result can run over by less than one piece. Each piece ends in a space or newline,
// so neighbours never join into one word.
std::string agent_reply(std::size_t target_bytes) {
    const std::vector<std::string> pieces = {
        "I looked at `src/translate/hosted.cpp` and the failing test in tests/unit/translate/stream_test.cpp. ",
        "The problem is that `feed_stream()` keeps the whole buffer; ",
        "see https://example.com/docs/streams?page=2 for the format. ",
        "Run `ninja -C build -j3` and then `ctest --output-on-failure` again.\n\n",
        "Here is the change:\n\n```cpp\nstd::size_t start = 0;\nwhile (nl != std::string::npos) {\n    handle(line);\n}\n```\n\n",
        "- Renamed maxRetries to max_retries in config.yaml and README.md\n",
        "- Updated the HttpClient wrapper so obj.method() no longer throws\n",
        "- Removed the --dry-run flag from ~/bin/deploy.sh and ../scripts/release\n\n",
        "This should make the reader both faster and simpler, and the tests pass on my machine. ",
        "Let me know if you want me to also update /usr/local/bin/kavo or the package.json scripts.\n",
    };
    // The fixed seed, with a plain remainder instead of a library distribution, gives the same
    // text on each run, so timings can be compared.
    std::mt19937 random(42);
    std::string out;
    while (out.size() < target_bytes) out += pieces[random() % pieces.size()];
    return out;
}

// Built on the first call and then shared, so the benchmarks below all measure the same text of at
// least 65536 bytes.
const std::string& sample() {
    static const std::string text = agent_reply(64 * 1024);
    return text;
}

void BM_ProseText(benchmark::State& state) {
    // Fetched before the loop so that building the text is not timed.
    const std::string& text = sample();
    for (auto _ : state) {
        std::string prose = kavo::language::prose_text(text);
        benchmark::DoNotOptimize(prose.data());
    }
    // Counts the bytes read, not the length of the prose returned, which keeps the rate comparable
    // with the plain copy.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProseText);

// The reference: copying the same bytes into a new string.
void BM_PlainCopy(benchmark::State& state) {
    const std::string& text = sample();
    for (auto _ : state) {
        // Allocating and zero-filling the string are timed along with the copy.
        std::string copy(text.size(), '\0');
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainCopy);

// Times the language decision between two candidates on the same mixed text, with throughput again
// counted over the input.
void BM_WhichLanguageEnglishKorean(benchmark::State& state) {
    const std::string& text = sample();
    for (auto _ : state) benchmark::DoNotOptimize(kavo::language::which_language(text, "en", "ko"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WhichLanguageEnglishKorean);

}  // namespace

BENCHMARK_MAIN();
