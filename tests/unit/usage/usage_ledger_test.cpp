/*
 * Pins how usage counts are filed by local day, kept in usage.json, summed into today and month
 * views, and read back. Most tests call the ledger functions directly with a ledger of their own,
 * a temporary folder and a fixed time or date; the last goes through the application state and the
 * command table. The answers and the written file are compared as exact text, so key order and
 * spacing count too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

#include "support/app_state_for_tests.h"
#include "support/temp_dir.h"
#include "usage/usage_commands.h"
#include "usage/usage_ledger.h"

namespace kavo::usage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Local dates depend on the zone: fix one for the whole program.
class FixedZone : public ::testing::Environment {
public:
    // Runs before the first test; tzset makes the C library take up the new TZ.
    void SetUp() override {
        ::setenv("TZ", "Asia/Seoul", 1);
        ::tzset();
    }
};
// Registered during static initialization, so it is known before the tests start; googletest owns
// and deletes the object.
const auto* const zone = ::testing::AddGlobalTestEnvironment(new FixedZone);

// 2026-03-01 00:00:00 in Seoul (UTC+9) is 2026-02-28 15:00:00 UTC.
constexpr std::time_t MIDNIGHT_SEOUL = 1772290800;

TEST(UsageLedger, DayRolloverAtLocalMidnight) {
    test::TempDir dir;
    state::Ledger ledger;
    // In UTC both times fall on 28 February (14:59 and 15:01), so a key made from UTC would give
    // one day instead of two.
    record_usage_locked(ledger, dir.path(), {1, 10, 20}, MIDNIGHT_SEOUL - 60);  // 23:59
    record_usage_locked(ledger, dir.path(), {1, 5, 6}, MIDNIGHT_SEOUL + 60);    // 00:01
    ASSERT_EQ(ledger.days.size(), 2u);
    EXPECT_EQ(ledger.days.at("2026-02-28").sent, 10u);
    EXPECT_EQ(ledger.days.at("2026-03-01").received, 6u);
    // A day already present is added to: 5 + 1 sent, 6 + 1 received.
    record_usage_locked(ledger, dir.path(), {1, 1, 1}, MIDNIGHT_SEOUL + 120);
    EXPECT_EQ(ledger.days.at("2026-03-01").requests, 2u);
    EXPECT_EQ(test::read_file(dir / "usage.json"),
              R"({"days":{"2026-02-28":{"requests":1,"sent":10,"received":20},)"
              R"("2026-03-01":{"requests":2,"sent":6,"received":7}}})");
    EXPECT_FALSE(fs::exists(dir / "usage.json.tmp"));
}

TEST(UsageLedger, ZeroRequestsChangeNothing) {
    test::TempDir dir;
    state::Ledger ledger;
    // The byte counts are not zero on purpose: without a request they make neither a day nor a
    // file.
    record_usage_locked(ledger, dir.path(), {0, 10, 10}, MIDNIGHT_SEOUL);
    EXPECT_TRUE(ledger.days.empty());
    EXPECT_FALSE(fs::exists(dir / "usage.json"));
}

TEST(UsageLedger, KeepsFourHundredDays) {
    test::TempDir dir;
    state::Ledger ledger;
    const sys_days start = sys_days{2024y / January / 1};
    // 2024 is a leap year, so these run from 2024-01-01 to 2025-02-03. The day recorded next is
    // the 401st, and the oldest goes. The limit is on entries, not age: 2024-01-02 stays though it
    // is over two years old.
    for (int i = 0; i < 400; ++i) ledger.days[day_key(year_month_day{start + days{i}})] = {1, 1, 1};
    record_usage_locked(ledger, dir.path(), {1, 1, 1}, MIDNIGHT_SEOUL);
    EXPECT_EQ(ledger.days.size(), 400u);
    EXPECT_FALSE(ledger.days.count("2024-01-01"));
    EXPECT_TRUE(ledger.days.count("2026-03-01"));
    EXPECT_EQ(parse_ledger(test::read_file(dir / "usage.json"))->days.size(), 400u);
}

TEST(UsageTotals, MonthIsThirtyDaysIncludingToday) {
    state::Ledger ledger;
    ledger.days["2026-03-10"] = {1, 1, 1};   // today
    ledger.days["2026-02-09"] = {2, 2, 2};   // 29 days back: counted
    ledger.days["2026-02-08"] = {4, 4, 4};   // 30 days back: not
    ledger.days["not a date"] = {8, 8, 8};
    // The window runs from 2026-02-09 to 2026-03-10, giving 1 + 2 = 3; the key that is no date is
    // passed over.
    auto view = usage_totals(ledger, 2026y / March / 10);
    EXPECT_EQ(view.today.requests, 1u);
    EXPECT_EQ(view.month.requests, 3u);
    // One day later only 2026-03-10 is inside the window, and today, having no entry, reads as
    // zeros.
    view = usage_totals(ledger, 2026y / March / 11);
    EXPECT_EQ(view.today.requests, 0u);
    EXPECT_EQ(view.month.requests, 1u);
    EXPECT_EQ(to_json_text(write_usage_view(view)),
              R"({"today":{"requests":0,"sent":0,"received":0},"month":{"requests":1,"sent":1,"received":1}})");
}

struct FileCase {
    const char* text;
    bool fits;
    std::uint64_t requests;  // of 2026-01-01 when it fits
    std::uint64_t received;
};

TEST(ParseLedger, FileRules) {
    // A field repeated within a record refuses the whole text, while a repeated date keeps its
    // last record. Unknown keys are skipped, absent counts read as 0, and a list is read by
    // position, its first element being the days.
    const FileCase cases[] = {
        {R"({"days":{"2026-01-01":{"requests":3,"sent":4}}})", true, 3, 0},
        {R"({"days":{"2026-01-01":{"requests":3,"sent":4,"sent":5}}})", false, 0, 0},
        {R"({"days":{},"days":{}})", false, 0, 0},
        {R"({"days":{"2026-01-01":{"requests":1},"2026-01-01":{"requests":7,"received":2}}})", true, 7, 2},
        {R"({"other":1,"days":{"2026-01-01":{"requests":1,"x":"y"}}})", true, 1, 0},
        {R"({"days":{"2026-01-01":{"requests":-1}}})", false, 0, 0},
        {R"({"days":{"2026-01-01":{"requests":1.5}}})", false, 0, 0},
        {R"([{"2026-01-01":{"requests":2}}])", true, 2, 0},
        {R"({"days":{"2026-01-01":{"requests":1}}} x)", false, 0, 0},
        {R"({})", true, 0, 0},
        {"not json", false, 0, 0},
    };
    for (const auto& c : cases) {
        auto ledger = parse_ledger(c.text);
        ASSERT_EQ(ledger.has_value(), c.fits) << c.text;
        // An empty object fits but holds no day, and at() would throw on it.
        if (!ledger || !ledger->days.count("2026-01-01")) continue;
        EXPECT_EQ(ledger->days.at("2026-01-01").requests, c.requests) << c.text;
        EXPECT_EQ(ledger->days.at("2026-01-01").received, c.received) << c.text;
    }
}

TEST(LoadLedger, UnfitFileGivesEmptyLedger) {
    test::TempDir dir;
    EXPECT_TRUE(load_ledger(dir.path()).days.empty());
    test::write_file(dir / "usage.json", R"({"days":{"2026-01-01":{"sent":1,"sent":2}}})");
    EXPECT_TRUE(load_ledger(dir.path()).days.empty());
    test::write_file(dir / "usage.json", R"({"days":{"2026-01-01":{"sent":1}}})");
    EXPECT_EQ(load_ledger(dir.path()).days.at("2026-01-01").sent, 1u);
}

TEST(UsageCommand, UnwritableFolderKeepsCountsInMemory) {
    test::TempDir dir;
    test::CommandRunner runner(test::make_app_state(dir.path()));
    register_usage_commands(runner.table);
    // A regular file in the folder's place blocks writes beneath it even for root, whom permission
    // bits would not stop.
    test::write_file(dir / "data", "a file where the data folder should be");
    record_usage(runner.state(), {1, 3, 4});
    record_usage(runner.state(), {1, 3, 4});
    EXPECT_TRUE(fs::is_regular_file(dir / "data"));
    auto answer = runner.call("usage");
    ASSERT_TRUE(answer->resolved);
    EXPECT_EQ(*answer->resolved,
              R"({"today":{"requests":2,"sent":6,"received":8},"month":{"requests":2,"sent":6,"received":8}})");
}

}  // namespace
}  // namespace kavo::usage
