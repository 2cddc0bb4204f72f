#pragma once
// The fields of the saved file and of its change log's lines, one table per
// object, read with simdjson On-Demand. Every reader of the store goes
// through these tables, so that the rules of the records are kept in one
// place: keys not listed are ignored, a listed key given twice is an error,
// a value of the wrong type is an error, a role and an agent are only their
// texts, a missing "translation" reads as "", and a null "language",
// "source", "extra", "session" or "project" reads as absent.
#include <string>
#include <vector>

#include "conversations/conversation_text.h"
#include "sessions/record_json.h"

namespace kavo::conversations::stored {

namespace od = simdjson::ondemand;

// A message, as the text the store writes: taken as it stands when it is
// already in that form (keys in the records' order, "translation" given,
// no null, an extra whose objects have their keys in ascending order), else
// written again from what was read. `kept`: a text that outlives `out`; a
// message taken as it stands from within it is viewed there, not copied.
bool read_message(od::value value, MessageText& out, std::string_view kept = {});
// A list of messages, each as read_message reads it, appended to `out`.
bool read_messages(od::value value, std::vector<MessageText>& out, std::string_view kept = {});

// The object of a conversation file. `head_only`: "messages" is passed over
// and not required. `kept`: as for read_message.
bool read_conversation(od::object object, ConversationText& out, bool head_only, std::string_view kept = {});

// A list of message ids.
bool read_ids(od::value value, std::vector<std::string>& out);

}  // namespace kavo::conversations::stored
