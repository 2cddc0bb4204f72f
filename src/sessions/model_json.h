#pragma once
// The model's JSON form as the interface reads it: compact, keys in a fixed
// order, absent optional values left out, never null. Invalid UTF-8 in a text
// is written as U+FFFD.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "sessions/model.h"

namespace kavo::sessions {

std::string serialize_session_update(const SessionUpdate& update);
// The text of the update before and after its entries (its own entries are
// not written), for an update sent with entries written before.
struct UpdateAround {
    std::string before;
    std::string after;
};
UpdateAround session_update_around(const SessionUpdate& update);
// The entries as one JSON array text.
std::string serialize_entries(const std::vector<Entry>& entries);
std::string serialize_session(const Session& session);
std::string serialize_picture(const Picture& picture);
std::string serialize_entry(const Entry& entry);
std::string serialize_standing(const Standing& standing);

// Appending forms, for writers that put the model inside larger answers.
void write_session_update(std::string& out, const SessionUpdate& update);
void write_session(std::string& out, const Session& session);
void write_entry(std::string& out, const Entry& entry);
void write_json_string(std::string& out, std::string_view text);

// The same forms as JSON values (key order kept), for command answers and
// events.
ordered_json session_update_json(const SessionUpdate& update);
ordered_json session_json(const Session& session);

}  // namespace kavo::sessions
