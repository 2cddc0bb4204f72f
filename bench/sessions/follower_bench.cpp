// The live follower and the session commands:
// - a line appended to the followed file until "session-update" is posted
//   (through the file watcher, not the 5-second pass);
// - list_sessions over 5,000 session files, first (summaries made) and second
//   (summaries cached) call, beside reading the bytes the first call reads;
// - list_sessions over 100,000 files, first and second call, with the peak
//   resident size, and the share of a core the follower takes over them at
//   rest, beside what one full look over them costs;
// - open_session of a 100 MB session (the whole read, marking and the
//   answer's JSON), first and again, beside the raw simdjson parse of it;
// - open_session of a 10,000-entry conversation of short lines, read whole;
// - open_session of a 1 GB session: CPU time and peak resident size beside
//   the answer's size.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

#include "background/session_watch.h"
#include "file_lines.h"
#include "session_generator.h"
#include "sessions/follower.h"
#include "base/allocator.h"
#include "sessions/session_commands.h"
#include "sessions/translatable.h"
#include "shell/desktop.h"
#include "state/app_state.h"
#include "state/follower_slot.h"

namespace {

namespace fs = std::filesystem;
using namespace kavo;
using Clock = std::chrono::steady_clock;

// The root of all the trees the benchmarks here build. Most of them are kept between runs, so
// pointing KAVO_BENCH_DIR at a lasting folder saves generating them again.
fs::path bench_root() {
    const char* dir = std::getenv("KAVO_BENCH_DIR");
    return dir && *dir ? fs::path(dir) : fs::temp_directory_path() / "kavo-bench-sessions";
}

// A desktop whose window exists and which notes when each event was posted.
class PostingDesktop : public shell::Desktop {
public:
    // There is no main loop here: a task runs at once on the thread that hands it over, and it has
    // finished when the call returns.
    void run_on_main(std::function<void()> task) override { task(); }
    void run_on_main_and_wait(const std::function<void()>& task) override { task(); }
    // The time is taken inside emit, on the posting thread, so a waiting benchmark can use the
    // moment of posting and not the moment it woke up. Neither the name nor the payload is looked
    // at, so any event adds an entry.
    void emit(const std::string&, const ordered_json&) override {
        std::lock_guard lock(mutex);
        posted.push_back(Clock::now());
        changed.notify_all();
    }
    bool main_window_exists() const override { return true; }
    void show_main_window() override {}
    bool main_window_focused() override { return true; }
    void close_main_window() override {}
    void write_clipboard_text(std::string, ClipboardWritten done) override { done(Unit{}); }
    void read_clipboard_text(std::chrono::milliseconds, TextRead done) override { done(std::nullopt); }
    void read_selected_text(std::chrono::milliseconds, TextRead done) override { done(std::nullopt); }
    void notify(const std::string&, const std::string&) override {}
    void exit(int) override {}
    Expected<Unit, std::string> restart() override { return Unit{}; }
    void register_shortcuts(const std::string&, const std::string&) override {}
    void unregister_shortcuts() override {}
    void rebuild_tray_menu(const std::string&) override {}
    void set_main_window_always_on_top(bool) override {}
    bool can_read_primary_selection() const override { return false; }
    Expected<Unit, std::string> open_uri(const std::string&) override { return Unit{}; }
    bool main_window_fullscreen() override { return false; }

    // Guards `posted`. It is public because the latency benchmark locks it to read the list and to
    // wait on `changed`.
    std::mutex mutex;
    std::condition_variable changed;
    // Entries are added and not removed, and all benchmarks share the one desktop. A reader
    // therefore notes the size first and looks only at what comes after it.
    std::vector<Clock::time_point> posted;
};

// The state the commands work on, with following switched on and its config and data folders
// placed below the benchmark root.
std::shared_ptr<state::AppState> following_state() {
    state::Settings settings;
    settings.follows_sessions = true;
    settings.native_language = "ko";
    fs::path app = bench_root() / "app";
    return std::make_shared<state::AppState>(app / "config", app / "data", settings, state::Ledger{}, service::ServiceClient{});
}

// Points the agents' folders at `claude` (and an empty Codex folder) and
// drops any Follower, so that the next command builds one over them.
void use_folders(state::AppState& state, const fs::path& claude) {
    ::setenv("CLAUDE_CONFIG_DIR", claude.c_str(), 1);
    fs::path codex = bench_root() / "codex-empty";
    // The sessions folder is created but left empty, so Codex has a root to scan that holds no
    // records. use_folders_without_codex covers the case where the folder does not exist.
    fs::create_directories(codex / "sessions");
    ::setenv("CODEX_HOME", codex.c_str(), 1);
    // Dropping the Follower also drops the summaries it held. A benchmark that wants a cold start
    // calls this function in each iteration; one that wants a warm start calls it once before the
    // loop.
    stop_following(*state.follower);
}

// Allocated once and not deleted, so a thread that still posts while the process ends meets a live
// mutex and list.
PostingDesktop& desktop() {
    static PostingDesktop* d = new PostingDesktop();
    return *d;
}
// One state for the whole process. Whatever a benchmark leaves in it carries over to the next,
// which is why each of them points the folders anew before its first command.
state::AppState& app_state() {
    static auto state = following_state();
    return *state;
}

// --- latency -----------------------------------------------------------------

void BM_AppendToSessionUpdate(benchmark::State& bench) {
    fs::path claude = bench_root() / "latency";
    // This benchmark appends to its file, so the tree is removed and written again on every run
    // and the file starts at about the same size.
    fs::remove_all(claude);
    fs::path file = claude / "projects" / "-work-shop" / "5b0c2f4e-9d1a-4c7e-8f21-3a6b9e0d7c11.jsonl";
    fs::create_directories(file.parent_path());
    bench::GeneratorOptions options;
    // With an unfinished last line the first appended text would be joined to it and would not be
    // a line of its own.
    options.partial_last_line = false;
    bench::write_claude_session(file, 2 << 20, options, 3);

    state::AppState& state = app_state();
    use_folders(state, claude);
    auto opened = sessions::open_session(desktop(), state, sessions::Agent::claude_code, file.stem().string());
    if (!opened.update) {
        bench.SkipWithError("the session could not be opened");
        return;
    }
    // A successful open returns a hold along with the update. It is handed back here, before the
    // first append, as open_and_answer does after its own open.
    sessions::release_updates(desktop(), state, *state.follower, *opened.hold);

    // O_APPEND puts each write at the end of the file, as a program adding to its record would.
    // The descriptor stays open across iterations, so opening the file is not part of the latency.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    std::vector<double> latencies;
    int n = 0;
    for (auto _ : bench) {
        // In the format string doubled braces stand for single ones. The newline comes from the
        // ordinary literal after the raw one and completes the line. n goes into both the text and
        // the uuid, so no two appended lines are alike.
        std::string line = fmt::format(
            R"({{"type":"assistant","message":{{"role":"assistant","model":"claude-sonnet-4-5","content":[{{"type":"text","text":"Step {} of the fix is done; the cart total now includes the discount."}}],"stop_reason":null}},"uuid":"bench-{}","timestamp":"2025-10-01T09:00:05.000Z"}})"
            "\n",
            n, n);
        ++n;
        std::unique_lock lock(desktop().mutex);
        // The count is taken before the write, so an event posted before the wait below begins
        // still satisfies its condition. The lock is given up again at once, since emit needs it
        // to record the event.
        const std::size_t before = desktop().posted.size();
        lock.unlock();
        const auto start = Clock::now();
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            bench.SkipWithError("append failed");
            break;
        }
        lock.lock();
        if (!desktop().changed.wait_for(lock, std::chrono::seconds(10),
                                        [&] { return desktop().posted.size() > before; })) {
            bench.SkipWithError("no session-update within 10 s");
            break;
        }
        // posted[before] is the first event after the count was taken. Using its own time leaves
        // out the delay until this thread woke and regained the lock.
        double seconds = std::chrono::duration<double>(desktop().posted[before] - start).count();
        lock.unlock();
        latencies.push_back(seconds * 1e3);
        // UseManualTime makes the library report this value, so formatting the line and taking the
        // locks stay out of the result.
        bench.SetIterationTime(seconds);
    }
    ::close(fd);
    state::stop_following(*state.follower);
    // When the first append fails or times out there are no samples, and the indexing below would
    // read past the end of an empty vector.
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    // Sorted positions stand in for the percentiles: with all 300 samples the median is element
    // 150 and the 95th percentile is element 285, counted from zero.
    bench.counters["median_ms"] = latencies[latencies.size() / 2];
    bench.counters["p95_ms"] = latencies[latencies.size() * 95 / 100];
}
BENCHMARK(BM_AppendToSessionUpdate)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// --- list_sessions ---------------------------------------------------------------

constexpr int LISTED_FILES = 5000;

// Builds the tree once and keeps it on disk. The marker file is written after the last session, so
// a tree whose generation was cut short has no marker and is removed and built again.
const fs::path& many_sessions() {
    static const fs::path root = [] {
        fs::path claude = bench_root() / "many";
        fs::path done = claude / ".complete";
        if (!fs::exists(done)) {
            fs::remove_all(claude);
            bench::GeneratorOptions options;
            options.max_line_bytes = 16 << 10;
            for (int i = 0; i < LISTED_FILES; ++i) {
                // 5,000 files over 50 project folders make 100 in each. The file name carries i in
                // hexadecimal, which keeps the session ids apart. The size steps through 96 values
                // in mixed order: i = 1 gives 7919 % 96 = 47, so 4 + 47 = 51 KiB.
                fs::path file = claude / "projects" / fmt::format("-work-project-{:02}", i % 50) /
                                fmt::format("{:08x}-9d1a-4c7e-8f21-3a6b9e0d7c11.jsonl", i);
                // Sizes from 4 KiB to 100 KiB, the usual spread of short sessions.
                bench::write_claude_session(file, (4 << 10) + (i * 7919 % 96) * 1024, options, 100 + i);
            }
            std::ofstream(done) << "ok\n";
        }
        return claude;
    }();
    return root;
}

void BM_ListSessionsFirstCall(benchmark::State& bench) {
    state::AppState& state = app_state();
    std::size_t listed = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        // Run with the clock stopped, because on the first iteration it may generate the tree and
        // on every iteration it drops the Follower, so that the timed call has to make its
        // summaries again.
        use_folders(state, many_sessions());
        bench.ResumeTiming();
        listed = sessions::list_sessions(desktop(), state, sessions::Agent::claude_code).size();
    }
    // Follower state is read through a FollowerLock. It is taken after the loop, so it does not
    // stand in the way of the timed commands, and it shows the Follower of the last iteration.
    sessions::FollowerLock follower(*state.follower);
    bench.counters["listed"] = static_cast<double>(listed);
    bench.counters["summarised"] = static_cast<double>(follower->summaries.size());
}
BENCHMARK(BM_ListSessionsFirstCall)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the first call reads, read once without parsing: the scan of every
// file and the bytes of each summarised one (the head, and the tail of a file
// larger than it).
void BM_ListSessionsSameBytesRead(benchmark::State& bench) {
    state::AppState& state = app_state();
    use_folders(state, many_sessions());
    // This untimed call finds out which files get a summary; the loop then reads just those.
    sessions::list_sessions(desktop(), state, sessions::Agent::claude_code);
    std::vector<fs::path> summarised;
    {
        // The scope releases the lock before the timed loop. The paths are copied out, so the loop
        // does not depend on the Follower's map.
        sessions::FollowerLock follower(*state.follower);
        for (const auto& [path, summary] : follower->summaries) summarised.push_back(path);
    }
    // The buffer is sized for the head and serves the tail as well, so SUMMARY_TAIL_BYTES must not
    // be larger than SUMMARY_HEAD_BYTES.
    std::vector<char> buffer(sessions::SUMMARY_HEAD_BYTES);
    std::uint64_t bytes = 0;
    for (auto _ : bench) {
        // Starting from zero in every iteration makes bytes_mb the amount of one pass, not the sum
        // of all of them.
        bytes = 0;
        auto files = sessions::scan_roots({{fs::canonical(many_sessions() / "projects"), sessions::Agent::claude_code}});
        benchmark::DoNotOptimize(files);
        for (const fs::path& path : summarised) {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            // read returns -1 on failure. The max turns that into 0, since the cast to an unsigned
            // type would otherwise add an enormous number.
            bytes += static_cast<std::uint64_t>(std::max<ssize_t>(n, 0));
            off_t size = ::lseek(fd, 0, SEEK_END);
            // A file no larger than the head was read whole above. For a larger one, the tail is
            // read from its end, and size - SUMMARY_TAIL_BYTES stays positive as long as the tail
            // is not longer than the head.
            if (size > static_cast<off_t>(buffer.size())) {
                n = ::pread(fd, buffer.data(), sessions::SUMMARY_TAIL_BYTES, size - sessions::SUMMARY_TAIL_BYTES);
                bytes += static_cast<std::uint64_t>(std::max<ssize_t>(n, 0));
            }
            ::close(fd);
        }
    }
    bench.counters["bytes_mb"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_ListSessionsSameBytesRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListSessionsSecondCall(benchmark::State& bench) {
    state::AppState& state = app_state();
    use_folders(state, many_sessions());
    // Fills the summaries before the clock starts. The loop must not call use_folders, which would
    // throw them away and turn each call into a first one.
    sessions::list_sessions(desktop(), state, sessions::Agent::claude_code);
    for (auto _ : bench) {
        auto listed = sessions::list_sessions(desktop(), state, sessions::Agent::claude_code);
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(BM_ListSessionsSecondCall)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// --- list_sessions over 100,000 files, and the follower at rest -----------------

constexpr int HUGE_FILES = 100'000;

// Like many_sessions, built once behind a marker file, but with 200 files in each of 500 folders
// and lines capped at 1 KiB.
const fs::path& huge_tree() {
    static const fs::path root = [] {
        fs::path claude = bench_root() / "huge";
        fs::path done = claude / ".complete";
        if (!fs::exists(done)) {
            fs::remove_all(claude);
            bench::GeneratorOptions options;
            options.max_line_bytes = 1 << 10;
            for (int i = 0; i < HUGE_FILES; ++i) {
                fs::path file = claude / "projects" / fmt::format("-work-project-{:03}", i % 500) /
                                fmt::format("{:08x}-5e1f-4c7e-8f21-3a6b9e0d7c11.jsonl", i);
                // The size asked for runs from 2,048 to 5,632 bytes in steps of 512; i = 1 gives
                // 7919 % 8 = 7 and so the largest. i * 7919 is computed as int: at 99,999 it is
                // 791,892,081, and it would overflow once i passes 271,181.
                bench::write_claude_session(file, (2 << 10) + (i * 7919 % 8) * 512, options, 1000 + i);
            }
            std::ofstream(done) << "ok\n";
        }
        return claude;
    }();
    return root;
}

// `field` is matched as a prefix and should include the colon, as in "VmHWM:". The value is in
// KiB, so callers divide by 1024 to get MB; -1 means that the field was not found.
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

// The resident size's high-water mark starts again from the present size.
void reset_peak_memory() {
    ::malloc_trim(0);
    // The trim comes first, so that free heap pages left by earlier work go back to the system and
    // are not part of the new mark. The temporary stream is closed at the end of the statement, so
    // the write has taken effect when the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// CPU time of the whole process, so work on the watcher's thread counts too, while sleeping adds
// nothing. 2 s and 500,000,000 ns give 2.5.
double cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void BM_ListSessionsHugeFirstCall(benchmark::State& bench) {
    state::AppState& state = app_state();
    huge_tree();
    for (auto _ : bench) {
        bench.PauseTiming();
        use_folders(state, huge_tree());
        // Comes after use_folders, so that the memory of the dropped Follower is given up before
        // the mark starts again.
        reset_peak_memory();
        bench.ResumeTiming();
        auto listed = sessions::list_sessions(desktop(), state, sessions::Agent::claude_code);
        benchmark::DoNotOptimize(listed);
        bench.PauseTiming();
        // Read with the clock stopped and while `listed` is still alive. Each iteration sets the
        // counter again, so the reported peak is that of the last one.
        bench.counters["peak_rss_mb"] = static_cast<double>(status_kib("VmHWM:")) / 1024;
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_ListSessionsHugeFirstCall)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ListSessionsHugeSecondCall(benchmark::State& bench) {
    state::AppState& state = app_state();
    use_folders(state, huge_tree());
    sessions::list_sessions(desktop(), state, sessions::Agent::claude_code);
    // Placed after the untimed first call: the peak of making the summaries is left out, while the
    // memory the Follower goes on holding is included.
    reset_peak_memory();
    for (auto _ : bench) {
        auto listed = sessions::list_sessions(desktop(), state, sessions::Agent::claude_code);
        benchmark::DoNotOptimize(listed);
    }
    bench.counters["peak_rss_mb"] = static_cast<double>(status_kib("VmHWM:")) / 1024;
}
BENCHMARK(BM_ListSessionsHugeSecondCall)->Unit(benchmark::kMillisecond)->Iterations(5);

// 100,000 sessions in one project's folder, and no Codex folder at all
// (someone who never used Codex): the sidebar's refresh with nothing
// changed, and right after the followed session grew.
const fs::path& one_folder_tree() {
    // The same sizes and number of files as huge_tree, but all in a single project folder, so one
    // directory holds all 100,000 names.
    static const fs::path root = [] {
        fs::path claude = bench_root() / "one-folder";
        fs::path done = claude / ".complete";
        if (!fs::exists(done)) {
            fs::remove_all(claude);
            bench::GeneratorOptions options;
            options.max_line_bytes = 1 << 10;
            for (int i = 0; i < HUGE_FILES; ++i) {
                fs::path file = claude / "projects" / "-work-project" /
                                fmt::format("{:08x}-6e1f-4c7e-8f21-3a6b9e0d7c11.jsonl", i);
                bench::write_claude_session(file, (2 << 10) + (i * 7919 % 8) * 512, options, 3000 + i);
            }
            std::ofstream(done) << "ok\n";
        }
        return claude;
    }();
    return root;
}

void use_folders_without_codex(state::AppState& state, const fs::path& claude) {
    // The order matters: use_folders sets CODEX_HOME to its empty folder, and the line below
    // replaces that with a path that is not created here. This is in time because the Follower is
    // built by the next command and not by use_folders.
    use_folders(state, claude);
    ::setenv("CODEX_HOME", (bench_root() / "codex-never-used").c_str(), 1);
}

void BM_ListSessionsOneFolderAtRest(benchmark::State& bench) {
    state::AppState& state = app_state();
    use_folders_without_codex(state, one_folder_tree());
    sessions::list_sessions(desktop(), state, sessions::Agent::claude_code);
    for (auto _ : bench) {
        auto listed = sessions::list_sessions(desktop(), state, sessions::Agent::claude_code);
        benchmark::DoNotOptimize(listed);
    }
    // Ends the following, so that watching this tree does not run on into the next benchmark.
    state::stop_following(*state.follower);
}
BENCHMARK(BM_ListSessionsOneFolderAtRest)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListSessionsOneFolderAfterGrowth(benchmark::State& bench) {
    state::AppState& state = app_state();
    use_folders_without_codex(state, one_folder_tree());
    sessions::list_sessions(desktop(), state, sessions::Agent::claude_code);
    // The file that one_folder_tree wrote for i = 7. Its tree is kept, so the appended lines stay
    // and the file is a little longer on each run.
    const fs::path grown = one_folder_tree() / "projects" / "-work-project" / "00000007-6e1f-4c7e-8f21-3a6b9e0d7c11.jsonl";
    for (auto _ : bench) {
        bench.PauseTiming();
        // The stream is a temporary that closes at the semicolon, so the growth is in the file
        // before the clock starts again and the timed call finds it.
        std::ofstream(grown, std::ios::app) << "{\"type\":\"summary\",\"summary\":\"more\"}\n";
        bench.ResumeTiming();
        auto listed = sessions::list_sessions(desktop(), state, sessions::Agent::claude_code);
        benchmark::DoNotOptimize(listed);
    }
    state::stop_following(*state.follower);
}
BENCHMARK(BM_ListSessionsOneFolderAfterGrowth)->Unit(benchmark::kMillisecond)->Iterations(5);

// The share of a core the program takes while it follows the 100,000 files
// and nothing changes: the session-watch thread's passes (every 5 seconds)
// and the watcher's thread, over two passes. Beside it, what one full look
// over the files costs, as a share of a core at one look per pass.
void BM_FollowingAtRest(benchmark::State& bench) {
    state::AppState& state = app_state();
    use_folders(state, huge_tree());
    sessions::list_sessions(desktop(), state, sessions::Agent::claude_code);
    double idle = 0, full = 0;
    for (auto _ : bench) {
        const auto wall = Clock::now();
        const double cpu = cpu_seconds();
        for (int pass = 0; pass < 2; ++pass) {
            // The benchmark's own thread takes the part of the session-watch thread: it sleeps for
            // one interval and then makes the pass itself, twice.
            std::this_thread::sleep_for(background::SESSION_POLL_INTERVAL);
            background::session_watch_pass(desktop(), state);
        }
        // CPU seconds divided by elapsed seconds give the share of one core: 0.05 s of CPU over 10
        // s of wall time is 0.005, reported as 0.5 percent.
        idle = (cpu_seconds() - cpu) / std::chrono::duration<double>(Clock::now() - wall).count();
        const double before_full = cpu_seconds();
        {
            // The look needs the lock held. The inner scope releases it before the figure is
            // computed and before stop_following below.
            sessions::FollowerLock follower(*state.follower);
            benchmark::DoNotOptimize(sessions::look_over_records(follower));
        }
        // Divided by the poll interval and not by the time the look took, which gives the share at
        // one look per pass. With an interval of 5 s, a look costing 0.25 s of CPU makes 5
        // percent.
        full = (cpu_seconds() - before_full) / std::chrono::duration<double>(background::SESSION_POLL_INTERVAL).count();
    }
    bench.counters["idle_core_percent"] = idle * 100;
    bench.counters["full_pass_core_percent"] = full * 100;
    state::stop_following(*state.follower);
}
// A single iteration already sleeps through two poll intervals.
BENCHMARK(BM_FollowingAtRest)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- open_session ---------------------------------------------------------------

constexpr std::uint64_t LARGE_FILE_BYTES = 100ull << 20;

// The same 100 MB file the Claude Code read benchmark uses.
const fs::path& large_session() {
    // There is no marker here; the size decides. A file that is missing or shorter than 100 MiB,
    // for example after an interrupted run, is written again.
    static const fs::path path = [] {
        fs::path file = bench_root() / "projects" / "-home-mina-work-shop" / "5b0c2f4e-bench-100mb-seed7.jsonl";
        std::error_code ec;
        if (!fs::exists(file, ec) || fs::file_size(file, ec) < LARGE_FILE_BYTES)
            bench::write_claude_session(file, LARGE_FILE_BYTES, bench::GeneratorOptions{}, 7);
        return file;
    }();
    return path;
}

// Figures of a single open, and also the running sum of several: the callers add up the two times
// and report_opened divides them by the number of iterations, while the sizes are not averaged.
struct Opened {
    double read_ms = 0, json_ms = 0;
    std::size_t entries = 0, answer_bytes = 0;
};

// open_session as the command runs it: the whole read and the marking under
// the follower's lock, then the answer's JSON text.
std::optional<Opened> open_and_answer(state::AppState& state, const std::string& id) {
    auto ms_since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    Opened figures;
    auto start = Clock::now();
    auto opened = sessions::open_session(desktop(), state, sessions::Agent::claude_code, id);
    // Without an update there is no answer to write and nothing to measure. The callers take the
    // empty result as a failed benchmark.
    if (!opened.update) return std::nullopt;
    sessions::release_updates(desktop(), state, *state.follower, *opened.hold);
    // The time includes release_updates, so read_ms covers everything between the request and the
    // start of writing the answer.
    figures.read_ms = ms_since(start);
    start = Clock::now();
    // Both building the reply and turning it into text are timed as json_ms.
    std::string answer = to_json_text(sessions::write_session_update_reply(opened.update, opened.entries_json));
    figures.json_ms = ms_since(start);
    // The temporary lock lives until the end of this statement, so it covers the read of
    // kept_answers and no more. front() needs a kept answer to be there, which this takes from the
    // open just done.
    figures.entries = sessions::FollowerLock(*state.follower)->kept_answers.front().entries;
    figures.answer_bytes = answer.size();
    benchmark::DoNotOptimize(answer);
    return figures;
}

void report_opened(benchmark::State& bench, const Opened& sum, const fs::path& file) {
    // At least 1, so that a benchmark that failed before finishing an iteration does not divide by
    // zero.
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(bench.iterations(), 1));
    bench.counters["read_ms"] = sum.read_ms / runs;
    bench.counters["json_ms"] = sum.json_ms / runs;
    bench.counters["entries"] = static_cast<double>(sum.entries);
    bench.counters["answer_mb"] = static_cast<double>(sum.answer_bytes) / (1 << 20);
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * fs::file_size(file)));
}

// `file`, under the Claude Code folder `claude`, opened by a fresh Follower
// each time: read whole, every entry judged.
void open_fresh_each_time(benchmark::State& bench, const fs::path& claude, const fs::path& file) {
    state::AppState& state = app_state();
    const std::string id = file.stem().string();
    Opened sum;
    for (auto _ : bench) {
        bench.PauseTiming();
        // A new Follower remembers nothing of the iteration before, so each open has the full work
        // to do. Dropping the old one is kept off the clock.
        use_folders(state, claude);
        bench.ResumeTiming();
        auto opened = open_and_answer(state, id);
        if (!opened) {
            bench.SkipWithError("the session could not be opened");
            break;
        }
        sum.read_ms += opened->read_ms;
        sum.json_ms += opened->json_ms;
        sum.entries = opened->entries;
        sum.answer_bytes = opened->answer_bytes;
    }
    report_opened(bench, sum, file);
}

// The 100 MB file lies in `projects` directly below the root, so the root itself serves as the
// Claude Code folder.
void BM_OpenSession100MB(benchmark::State& bench) { open_fresh_each_time(bench, bench_root(), large_session()); }
BENCHMARK(BM_OpenSession100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// A working conversation of 10,000 entries: many short lines. Each turn is a
// prompt, two tool calls with their results, and a reply.
const fs::path& conversation_session() {
    static const fs::path path = [] {
        fs::path file = bench_root() / "conversation" / "projects" / "-home-mina-work-shop" /
                        "5b0c2f4e-bench-10000-entries.jsonl";
        fs::create_directories(file.parent_path());
        // Written anew the first time a process asks for it, and truncated first, so a change to
        // the lines below takes effect without clearing the folder.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string id = file.stem().string();
        int n = 0;
        // Makes the fields shared by all lines and advances n, which numbers the line and also
        // serves as its time in seconds: n = 3661 gives 01:01:01. It must be called exactly once
        // for each line, or uuids and times stop going up by one.
        auto common = [&](std::string_view type) {
            ++n;
            return fmt::format(R"("parentUuid":null,"isSidechain":false,"userType":"external","cwd":"/home/mina/work/shop",)"
                               R"("sessionId":"{}","version":"2.0.14","entrypoint":"cli","uuid":"c-{}",)"
                               R"("timestamp":"2025-10-01T{:02}:{:02}:{:02}.000Z","type":"{}")",
                               id, n, n / 3600 % 24, n / 60 % 60, n % 60, type);
        };
        auto assistant = [&](const std::string& content) {
            // Called in a statement of its own because it changes n, which the format call below
            // also reads. Within one argument list the order of the two would be unspecified, and
            // the message id could get the old number.
            std::string head = common("assistant");
            return fmt::format(R"({{{},"message":{{"id":"m-{}","type":"message","role":"assistant","model":"claude-sonnet-4-5",)"
                               R"("content":[{}],"stop_reason":"end_turn","stop_sequence":null}}}})",
                               head, n, content);
        };
        // Each turn writes six lines but counts as four entries, with the two tool results left
        // out. That makes 2,500 turns and 15,000 lines for the 10,000 entries.
        for (int turn = 0, entries = 0; entries < 10'000; ++turn, entries += 4) {
            out << fmt::format(R"({{{},"message":{{"role":"user","content":"Please look at part {} of the shop and tell me what it does."}},"permissionMode":"default"}})",
                               common("user"), turn) << '\n';
            // The id "t-<turn>-a" comes back as tool_use_id in the next line, which ties the
            // result to its call; the second call of the turn does the same with "-b".
            out << assistant(fmt::format(R"({{"type":"tool_use","id":"t-{}-a","name":"Bash","input":{{"command":"grep -rn part{} src"}}}})", turn, turn)) << '\n';
            out << fmt::format(R"({{{},"message":{{"role":"user","content":[{{"type":"tool_result","tool_use_id":"t-{}-a","content":"src/a.ts:1"}}]}}}})",
                               common("user"), turn) << '\n';
            out << assistant(fmt::format(R"({{"type":"tool_use","id":"t-{}-b","name":"Read","input":{{"file_path":"/home/mina/work/shop/src/part{}.ts"}}}})", turn, turn)) << '\n';
            out << fmt::format(R"({{{},"message":{{"role":"user","content":[{{"type":"tool_result","tool_use_id":"t-{}-b","content":"export {{}}"}}]}}}})",
                               common("user"), turn) << '\n';
            out << assistant(fmt::format(R"({{"type":"text","text":"Part {} keeps the **cart** in step with the stock.\n\n- It reads `stock.json`.\n- It writes the totals.\n\nNothing else depends on it."}})", turn)) << '\n';
        }
        return file;
    }();
    return path;
}

// As after another session was followed and its file changed.
void BM_OpenConversation10000(benchmark::State& bench) {
    const fs::path& file = conversation_session();
    // Three steps up from the file lead past the project folder and `projects` to `conversation`,
    // the folder that use_folders expects.
    open_fresh_each_time(bench, file.parent_path().parent_path().parent_path(), file);
}
BENCHMARK(BM_OpenConversation10000)->Unit(benchmark::kMillisecond)->Iterations(20);

// Opened again while followed: what was judged before is remembered.
void BM_ReopenSession100MB(benchmark::State& bench) {
    state::AppState& state = app_state();
    const std::string id = large_session().stem().string();
    use_folders(state, bench_root());
    // The open before the loop, not timed, is what makes those in the loop repeated ones. The
    // Follower must survive between them, so use_folders is not called again.
    open_and_answer(state, id);
    Opened sum;
    for (auto _ : bench) {
        auto opened = open_and_answer(state, id);
        if (!opened) {
            bench.SkipWithError("the session could not be opened");
            break;
        }
        sum.read_ms += opened->read_ms;
        sum.json_ms += opened->json_ms;
    }
    report_opened(bench, sum, large_session());
}
BENCHMARK(BM_ReopenSession100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenSessionRawParse(benchmark::State& bench) {
    // The parser keeps its buffers from line to line and from one iteration to the next, so the
    // reference is not charged for allocating them each time.
    simdjson::dom::parser parser;
    std::size_t objects = 0;
    for (auto _ : bench) {
        bench::for_each_line(large_session(), [&](std::string_view line, std::uint64_t) {
            simdjson::dom::element doc;
            if (!parser.parse(line.data(), line.size()).get(doc)) objects += doc.is_object();
        });
    }
    benchmark::DoNotOptimize(objects);
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * fs::file_size(large_session())));
}
BENCHMARK(BM_OpenSessionRawParse)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr std::uint64_t GIANT_FILE_BYTES = 1ull << 30;

// In a records folder of its own, so that the other benchmarks' scans do not
// meet it. None when the disk has no room for it.
std::optional<fs::path> giant_session() {
    fs::path file = bench_root() / "giant" / "projects" / "-home-mina-work-shop" / "5b0c2f4e-bench-1gb-seed11.jsonl";
    std::error_code ec;
    // A complete file from an earlier run is used before the free space is checked, so a disk that
    // has filled up since then does not matter.
    if (fs::exists(file, ec) && fs::file_size(file, ec) >= GIANT_FILE_BYTES) return file;
    fs::create_directories(file.parent_path());
    auto space = fs::space(file.parent_path(), ec);
    // Asks for 3 GiB free, three times the size of the file, so that writing it does not fill the
    // disk. The folder is created beforehand because the space is asked for by its path.
    if (ec || space.available < 3 * GIANT_FILE_BYTES) return std::nullopt;
    bench::write_claude_session(file, GIANT_FILE_BYTES, bench::GeneratorOptions{}, 11);
    return file;
}

// User and system time of all threads of the process added together, so work handed to other
// threads counts as well.
double rusage_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_OpenSession1GB(benchmark::State& bench) {
    std::optional<fs::path> file = giant_session();
    if (!file) {
        bench.SkipWithError("no room on the disk for a 1 GB session");
        return;
    }
    state::AppState& state = app_state();
    // Set once, outside the loop. That gives a fresh Follower because the benchmark is registered
    // for one iteration; a second one would measure a repeated open.
    use_folders(state, bench_root() / "giant");
    const std::string id = file->stem().string();
    for (auto _ : bench) {
        bench.PauseTiming();
        reset_peak_memory();
        // Taken after the reset, so it is the size left once free heap pages have gone back. main
        // subtracts it from the peak to get the growth caused by the open.
        const long before_kib = status_kib("VmRSS:");
        const double cpu = rusage_cpu_seconds();
        bench.ResumeTiming();
        auto opened = open_and_answer(state, id);
        bench.PauseTiming();
        if (!opened) {
            bench.SkipWithError("the session could not be opened");
            break;
        }
        bench.counters["cpu_s"] = rusage_cpu_seconds() - cpu;
        // The answer's text was already freed when open_and_answer returned, but the high-water
        // mark still includes it.
        bench.counters["peak_rss_mb"] = static_cast<double>(status_kib("VmHWM:")) / 1024;
        bench.counters["rss_before_mb"] = static_cast<double>(before_kib) / 1024;
        bench.counters["answer_mb"] = static_cast<double>(opened->answer_bytes) / (1 << 20);
        // Read before and after the trim below: the drop from rss_after_mb to rss_given_back_mb is
        // memory that was free but still held by the allocator.
        bench.counters["rss_after_mb"] = static_cast<double>(status_kib("VmRSS:")) / 1024;
        ::malloc_trim(0);
        bench.counters["rss_given_back_mb"] = static_cast<double>(status_kib("VmRSS:")) / 1024;
        bench.ResumeTiming();
    }
    state::stop_following(*state.follower);
}
BENCHMARK(BM_OpenSession1GB)->Unit(benchmark::kMillisecond)->Iterations(1);

class Keeping : public benchmark::ConsoleReporter {
public:
    // Besides the counters, this keeps the time per iteration as "ms". GetAdjustedRealTime answers
    // in the benchmark's own unit, so the name is right only while each benchmark here is
    // registered with kMillisecond.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            auto& kept = figures[run.run_name.function_name];
            for (const auto& [name, counter] : run.counters) kept[name] = counter.value;
            kept["ms"] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, std::map<std::string, double>> figures;
};

}  // namespace

int main(int argc, char** argv) {
    // The allocator set up as the app sets it up at start.
    fix_allocator_thresholds();
    benchmark::Initialize(&argc, argv);
    // Initialize takes the flags it knows out of argv, so whatever is left is a mistake in the
    // call and ends the program before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Keeping reporter;
    // Table and errors both go to standard error, which leaves standard output to the result lines
    // printed at the end.
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Looks a figure up by function name and counter and gives nothing when either is absent, as
    // after a filtered run. The ratios below are printed only when all of their parts are there.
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
    line("follower_append_to_update_median", figure("BM_AppendToSessionUpdate", "median_ms"), "ms");
    line("follower_append_to_update_p95", figure("BM_AppendToSessionUpdate", "p95_ms"), "ms");
    auto first = figure("BM_ListSessionsFirstCall", "ms");
    auto same = figure("BM_ListSessionsSameBytesRead", "ms");
    line("list_sessions_5000_first_call", first, "ms");
    line("list_sessions_5000_same_bytes_read", same, "ms");
    // How many times as long the first call takes as merely reading the same bytes: 300 ms against
    // 120 ms gives 2.50.
    if (first && same) line("list_sessions_5000_first_call_over_bytes_read", *first / *same, "ratio");
    line("list_sessions_5000_summarised_files", figure("BM_ListSessionsFirstCall", "summarised"), "files");
    line("list_sessions_5000_second_call", figure("BM_ListSessionsSecondCall", "ms"), "ms");
    auto huge_first = figure("BM_ListSessionsHugeFirstCall", "ms");
    line("list_sessions_100000_first_call", huge_first, "ms");
    line("list_sessions_100000_first_call_peak_rss", figure("BM_ListSessionsHugeFirstCall", "peak_rss_mb"), "MB");
    line("list_sessions_100000_second_call", figure("BM_ListSessionsHugeSecondCall", "ms"), "ms");
    line("list_sessions_100000_second_call_peak_rss", figure("BM_ListSessionsHugeSecondCall", "peak_rss_mb"), "MB");
    line("list_sessions_100000_one_folder_no_codex_at_rest", figure("BM_ListSessionsOneFolderAtRest", "ms"), "ms");
    line("list_sessions_100000_one_folder_no_codex_after_growth", figure("BM_ListSessionsOneFolderAfterGrowth", "ms"),
         "ms");
    line("following_100000_at_rest_cpu", figure("BM_FollowingAtRest", "idle_core_percent"), "% of a core");
    line("following_100000_full_look_every_5s_cpu", figure("BM_FollowingAtRest", "full_pass_core_percent"),
         "% of a core");
    auto open = figure("BM_OpenSession100MB", "ms");
    auto reopen = figure("BM_ReopenSession100MB", "ms");
    auto raw = figure("BM_OpenSessionRawParse", "ms");
    line("open_session_100mb", open, "ms");
    line("open_session_100mb_whole_read_and_marks", figure("BM_OpenSession100MB", "read_ms"), "ms");
    line("open_session_100mb_answer_json", figure("BM_OpenSession100MB", "json_ms"), "ms");
    line("open_session_100mb_again", reopen, "ms");
    line("open_session_100mb_again_whole_read_and_marks", figure("BM_ReopenSession100MB", "read_ms"), "ms");
    line("open_session_100mb_raw_parse", raw, "ms");
    // Both times are for the same file, so this is the cost of a full open in units of a bare
    // parse; the next line does the same for the repeated open.
    if (open && raw) line("open_session_100mb_over_raw_parse", *open / *raw, "ratio");
    if (reopen && raw) line("open_session_100mb_again_over_raw_parse", *reopen / *raw, "ratio");
    line("open_session_10000_entries", figure("BM_OpenConversation10000", "ms"), "ms");
    line("open_session_10000_entries_count", figure("BM_OpenConversation10000", "entries"), "entries");
    line("open_session_1gb_cpu", figure("BM_OpenSession1GB", "cpu_s"), "s");
    line("open_session_1gb_peak_rss", figure("BM_OpenSession1GB", "peak_rss_mb"), "MB");
    line("open_session_1gb_answer", figure("BM_OpenSession1GB", "answer_mb"), "MB");
    auto peak = figure("BM_OpenSession1GB", "peak_rss_mb");
    auto before = figure("BM_OpenSession1GB", "rss_before_mb");
    auto answer = figure("BM_OpenSession1GB", "answer_mb");
    // Only growth during the open counts: a peak of 900 MB from a start of 100 MB, with an answer
    // of 400 MB, gives 2.00.
    if (peak && before && answer) line("open_session_1gb_peak_growth_over_answer", (*peak - *before) / *answer, "ratio");
    line("open_session_1gb_rss_after_answer", figure("BM_OpenSession1GB", "rss_after_mb"), "MB");
    line("open_session_1gb_rss_after_giving_back", figure("BM_OpenSession1GB", "rss_given_back_mb"), "MB");
    return 0;
}
