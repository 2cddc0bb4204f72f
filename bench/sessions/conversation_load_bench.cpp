// Loading a long saved conversation: the file (about 15 MB, 3,600 translated
// replies), its change log applied (none, or 20 saves of a reply each), and
// the answer written as the keeper hands it on for `load_conversation`: in
// pieces, the messages that stand in the file viewed there.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "base/allocator.h"
#include "conversations/change_log.h"
#include "conversations/store.h"

namespace {

namespace fs = std::filesystem;
using namespace kavo::conversations;

std::string prose(int n, std::size_t size) {
    std::string out;
    while (out.size() < size)
        out += fmt::format("Line {} of the reply, with \"quotes\", a tab\t and 日本語の文 — ", n++);
    return out;
}

kavo::conversations::Message reply(int i) {
    kavo::conversations::Message m;
    m.id = fmt::format("m{}", i);
    m.role = i % 2 ? kavo::sessions::Role::ai : kavo::sessions::Role::me;
    m.original = prose(i, 2000);
    m.translation = prose(i + 1, 2000);
    m.date = "2026-12-16T10:00:00.000Z";
    m.source = fmt::format("entry-{}", i);
    if (i % 2) m.extra = kavo::json{{"kind", "reply"}, {"tools", {{{"name", "Read"}, {"path", "/src/a.cpp"}}}}};
    return m;
}

struct Folder {
    fs::path data;
    explicit Folder(int saves) {
        data = fs::temp_directory_path() / fmt::format("kavo-load-bench-{}-{}", ::getpid(), saves);
        fs::remove_all(data);
        ConversationText text;
        text.head = Head{"bench", "A long one", "2026-12-16T10:00:00.000Z", std::nullopt};
        text.change_log_id = "t1";
        for (int i = 0; i < 3600; ++i) text.messages.push_back({fmt::format("m{}", i), message_json(reply(i)), {}});
        if (!write_conversation(data, text)) std::abort();
        std::ofstream log(data / "conversations" / "bench.changes", std::ios::binary);
        log << change_log_start("t1");
        for (int i = 3600; i < 3600 + saves; ++i)
            log << change_lines(Changes{text.head, {reply(i)}, {}, std::nullopt});
    }
    ~Folder() { fs::remove_all(data); }
};

void BM_LoadLongConversation(benchmark::State& state) {
    static Folder without(0), with(20);
    const int saves = static_cast<int>(state.range(0));
    const Folder& folder = saves ? with : without;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto loaded = load_conversation(folder.data, "bench");
        if (!loaded || loaded->messages.size() != static_cast<std::size_t>(3600 + saves)) {
            state.SkipWithError("the conversation did not load");
            return;
        }
        ConversationPieces answer = write_conversation_pieces(*loaded);
        bytes = answer.before.size() + answer.in_file.size() + answer.after.size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LoadLongConversation)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // The allocator set up as the app sets it up at start: each load's large
    // buffers are fresh mappings, as in the app.
    kavo::fix_allocator_thresholds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
