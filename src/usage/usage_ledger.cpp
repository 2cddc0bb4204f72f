/*
 * Keeps usage counts per day in a map keyed by date text and mirrors the map to one JSON file.
 * Recording adds to today's entry, trims the map and rewrites the whole file; totals are worked
 * out from the map when asked for. Loading accepts the file whole or falls back to an empty
 * ledger, not a partial one. No lock is taken here: record_usage_locked relies on its caller
 * holding it.
 */
#include "usage/usage_ledger.h"

#include <fmt/format.h>

#include "base/atomic_write.h"
#include "base/json_document.h"
#include "base/own_file.h"
#include "log/log.h"

namespace kavo::usage {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {
constexpr std::string_view LOG_TARGET = "kavo_lib::usage";
constexpr const char* FILE_NAME = "usage.json";
}  // namespace

year_month_day local_date(std::time_t now) {
    // std::tm counts years from 1900 and months from 0, so 5 March 2024 arrives as 124, 2, 5.
    std::tm tm{};
    localtime_r(&now, &tm);
    return year_month_day{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                          day{static_cast<unsigned>(tm.tm_mday)}};
}

std::string day_key(year_month_day date) {
    // The zero padding makes text order the same as date order, which add_usage needs to drop the
    // oldest day: unpadded, "2024-10-1" would sort before "2024-9-30".
    return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

void add_usage(state::Ledger& ledger, const std::string& key, const state::Counts& counts) {
    // The first use of a day creates its entry here. Trimming comes after the adding, so a 401st
    // day pushes out the smallest key, which is the new one itself if it is older than the rest.
    state::Counts& day = ledger.days[key];
    day.requests += counts.requests;
    day.sent += counts.sent;
    day.received += counts.received;
    while (ledger.days.size() > USAGE_DAYS_KEPT) ledger.days.erase(ledger.days.begin());
}

UsageView usage_totals(const state::Ledger& ledger, year_month_day today) {
    UsageView view;
    if (auto it = ledger.days.find(day_key(today)); it != ledger.days.end()) view.today = it->second;
    // Counting back in sys_days crosses month and year ends correctly: one day before 2024-03-01
    // is 2024-02-29.
    const sys_days first = sys_days{today};
    // The "month" is a sliding window that includes today, not a calendar month: on 2024-03-30 it
    // starts at 2024-03-01, with back at 29.
    for (int back = 0; back < USAGE_MONTH_DAYS; ++back) {
        auto it = ledger.days.find(day_key(year_month_day{first - days{back}}));
        if (it == ledger.days.end()) continue;
        view.month.requests += it->second.requests;
        view.month.sent += it->second.sent;
        view.month.received += it->second.received;
    }
    return view;
}

ordered_json write_counts(const state::Counts& counts) {
    ordered_json out = ordered_json::object();
    out["requests"] = counts.requests;
    out["sent"] = counts.sent;
    out["received"] = counts.received;
    return out;
}

ordered_json write_usage_view(const UsageView& view) {
    ordered_json out = ordered_json::object();
    out["today"] = write_counts(view.today);
    out["month"] = write_counts(view.month);
    return out;
}

std::string ledger_text(const state::Ledger& ledger) {
    ordered_json days = ordered_json::object();
    for (const auto& [key, counts] : ledger.days) days[key] = write_counts(counts);
    ordered_json out = ordered_json::object();
    out["days"] = std::move(days);
    return to_json_text(out);
}

namespace {

std::optional<std::uint64_t> read_counter(const JsonNode& node) {
    // Negative and fractional numbers are refused, not converted, and that refusal travels up
    // until parse_ledger answers none.
    if (node.kind != JsonNode::Kind::scalar || !node.scalar.is_number_unsigned()) return std::nullopt;
    return node.scalar.get<std::uint64_t>();
}

std::optional<state::Counts> read_counts(const JsonNode& node) {
    auto record = JsonRecord::open(node, "struct Counts");
    if (!record) return std::nullopt;
    state::Counts counts;
    for (auto [key, field] : {std::pair<std::string_view, std::uint64_t*>{"requests", &counts.requests},
                              {"sent", &counts.sent},
                              {"received", &counts.received}}) {
        auto found = record->find(key);
        if (!found) return std::nullopt;  // given twice
        if (!*found) continue;            // absent reads as 0
        auto value = read_counter(**found);
        if (!value) return std::nullopt;
        *field = *value;
    }
    return counts;
}

std::optional<state::Ledger> read_days(const JsonNode& days) {
    if (!days.is_object()) return std::nullopt;
    state::Ledger ledger;
    for (const auto& [key, value] : days.members) {
        auto counts = read_counts(value);
        if (!counts) return std::nullopt;
        ledger.days[key] = *counts;  // a repeated day keeps its last counts
    }
    return ledger;
}

}  // namespace

std::optional<state::Ledger> parse_ledger(std::string_view text) {
    auto doc = parse_json_document(text);
    if (!doc) return std::nullopt;
    // The one-element array form of the record is read too.
    if (doc->is_array()) {
        // Here the single element is the days object itself: [{"2024-03-05": {...}}] reads like
        // {"days": {"2024-03-05": {...}}}.
        if (doc->items.size() != 1) return std::nullopt;
        return read_days(doc->items[0]);
    }
    auto record = JsonRecord::open(*doc, "struct Ledger");
    if (!record) return std::nullopt;
    auto days = record->find("days");
    if (!days) return std::nullopt;
    // A record without "days" is a valid empty ledger, while "days" given as something other than
    // an object is refused by read_days.
    if (!*days) return state::Ledger{};
    return read_days(**days);
}

state::Ledger load_ledger(const fs::path& data_dir) {
    auto text = read_own_file(data_dir / FILE_NAME, LEDGER_FILE_MAX_BYTES);
    if (!text) {
        // Left where it is: the first save replaces it.
        if (text.error().planted())
            log::warn(LOG_TARGET, "reading usage.json: {}; starting with no counts", text.error().text());
        return {};
    }
    // Text that does not parse also starts an empty ledger, with no log line.
    return parse_ledger(*text).value_or(state::Ledger{});
}

std::error_code save_ledger(const state::Ledger& ledger, const fs::path& data_dir) {
    return write_through_temp(data_dir / FILE_NAME, ledger_text(ledger), 0600);
}

void record_usage_locked(state::Ledger& ledger, const fs::path& data_dir, const state::Counts& counts, std::time_t now) {
    // Without this check a direct call with no requests would create an empty day and rewrite the
    // file.
    if (counts.requests == 0) return;
    // Memory is updated before the disk. Since each save writes all days held, the next one that
    // succeeds also stores counts an earlier failed save left out.
    add_usage(ledger, day_key(local_date(now)), counts);
    if (auto error = save_ledger(ledger, data_dir))
        log::warn(LOG_TARGET, "could not save the usage counts: {}", error.message());
}

}  // namespace kavo::usage
