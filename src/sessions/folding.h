#pragma once
// Runs of parsed record lines fold into a batch; their events replay onto
// the state the standing is computed from.
#include <optional>
#include <string>
#include <vector>

#include "sessions/model.h"

namespace kavo::sessions {

struct ReadBatch {
    std::vector<Entry> entries;
    std::vector<SessionEvent> lines;  // the non-empty events, in line order
    std::optional<std::string> session_id;
    std::optional<std::string> custom_title;
    std::optional<std::string> cwd;
    bool automated = false;
};

struct SessionState {
    std::vector<PendingCall> pending;
    std::vector<std::string> session_rules;
    std::optional<std::string> since;
    std::optional<std::string> mode;
    bool working = false;
    std::optional<AppKind> app;

    bool operator==(const SessionState&) const = default;
};

void fold_line(ReadBatch& batch, ParsedLine&& line);
// Folds the entries of the lines that follow `batch`'s, and what those lines
// say of the session; their events stay in `next`, to be applied after
// `batch`'s.
void fold_batch_entries(ReadBatch& batch, ReadBatch&& next);
void apply_event(SessionState& state, const SessionEvent& event);

}  // namespace kavo::sessions
