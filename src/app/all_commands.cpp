/*
 * Fills the single command table by letting each area of the program add its own commands.
 */
#include "app/all_commands.h"

#include "account/commands.h"
#include "support/support_commands.h"
#include "app/core_commands.h"
#include "app/window_commands.h"
#include "conversations/conversation_commands.h"
#include "sessions/session_commands.h"
#include "translate/translation_commands.h"
#include "updates/update_commands.h"
#include "usage/usage_commands.h"

namespace kavo::app {

// A new area's commands reach the table only once its register call stands here; its handlers stay
// in its own module, and this function knows none of their names.
void register_all_commands(commands::CommandTable& table) {
    register_core_commands(table);
    register_window_commands(table);
    translate::register_translation_commands(table);
    usage::register_usage_commands(table);
    conversations::register_conversation_commands(table);
    sessions::register_session_commands(table);
    account::register_account_commands(table);
    support::register_support_commands(table);
    updates::register_update_commands(table);
}

}  // namespace kavo::app
