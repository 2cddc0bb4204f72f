#pragma once
// save_conversation, update_conversation, load_conversation,
// remove_conversation, list_conversations.
#include "commands/dispatcher.h"
#include "conversations/change_log.h"
#include "conversations/records.h"

namespace kavo::conversations {

// The `conversation` argument, already decoded from the page's JSON; the
// reader's text goes into the argument error.
Conversation decode_conversation_argument(const ordered_json& value);

}  // namespace kavo::conversations

namespace kavo::conversations {
void register_conversation_commands(commands::CommandTable& table);
}
