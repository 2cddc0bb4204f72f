#pragma once
// save_conversation, update_conversation, load_conversation,
// remove_conversation, list_conversations, conversations_save_state.
#include "commands/dispatcher.h"
#include "conversations/change_log.h"
#include "conversations/keeper.h"
#include "conversations/records.h"

namespace kavo::shell {
class Desktop;
}

namespace kavo::conversations {

// {"failing", "reason", "detail"}: whether the window is to say that a
// conversation could not be saved, and why.
ordered_json save_state_json(const SaveState& state);
// Tells the window each change of it, as the event "conversations-save-state";
// the page asks for it at start with "conversations_save_state".
void tell_window_of_saves(Keeper& keeper, shell::Desktop& desktop);

// The `conversation` argument, already decoded from the page's JSON; the
// reader's text goes into the argument error.
Conversation decode_conversation_argument(const ordered_json& value);

}  // namespace kavo::conversations

namespace kavo::conversations {
void register_conversation_commands(commands::CommandTable& table);
}
