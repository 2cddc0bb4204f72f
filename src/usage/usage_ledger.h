#pragma once
// The usage ledger's rules: day keys, adding, totals, the file "usage.json".
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/json.h"
#include "state/ledger.h"

namespace kavo::usage {

inline constexpr std::size_t USAGE_DAYS_KEPT = 400;
inline constexpr int USAGE_MONTH_DAYS = 30;

struct UsageView {
    state::Counts today;
    state::Counts month;
};

// The local calendar date (the computer's time zone) at `now`.
std::chrono::year_month_day local_date(std::time_t now);
// "YYYY-MM-DD".
std::string day_key(std::chrono::year_month_day date);

// Adds to the day's counts and drops the oldest days beyond 400.
void add_usage(state::Ledger& ledger, const std::string& key, const state::Counts& counts);

UsageView usage_totals(const state::Ledger& ledger, std::chrono::year_month_day today);

// {"requests": n, "sent": n, "received": n}
ordered_json write_counts(const state::Counts& counts);
ordered_json write_usage_view(const UsageView& view);
// The file's compact text.
std::string ledger_text(const state::Ledger& ledger);

// The ledger in a file's text, or none when the text does not fit.
std::optional<state::Ledger> parse_ledger(std::string_view text);
// The largest "usage.json" read: 400 days of the largest counts are about 40 KiB.
inline constexpr std::uint64_t LEDGER_FILE_MAX_BYTES = 1024 * 1024;
// "usage.json" of the data folder; an empty ledger when missing or unfit.
state::Ledger load_ledger(const std::filesystem::path& data_dir);
// Writes "usage.json" through a temporary file and a rename.
std::error_code save_ledger(const state::Ledger& ledger, const std::filesystem::path& data_dir);

// The whole of record_usage for a ledger the caller holds locked: adds
// today's counts and saves; a failed save is logged and the counts stay in
// memory. Requests of 0 change nothing.
void record_usage_locked(state::Ledger& ledger, const std::filesystem::path& data_dir, const state::Counts& counts, std::time_t now);

}  // namespace kavo::usage
