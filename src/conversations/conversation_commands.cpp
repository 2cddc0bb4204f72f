#include "conversations/conversation_commands.h"

#include "conversations/store.h"
#include "state/app_state.h"

namespace kavo::conversations {

Conversation decode_conversation_argument(const ordered_json& value) {
    auto conversation = read_conversation(JsonNode::from_json(value));
    if (!conversation) throw commands::ArgumentError("conversation", conversation.error().text());
    return std::move(*conversation);
}

}  // namespace kavo::conversations

namespace kavo::conversations {

using namespace conversations;

void register_conversation_commands(commands::CommandTable& table) {
    using Mode = commands::CommandTable::Mode;
    table.add("save_conversation", Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        Conversation conversation = decode_conversation_argument(call.value("conversation"));
        auto& state = call.state<state::AppState>();
        auto saved = save_conversation(state.data_dir, conversation);
        if (!saved) return unexpected(storage_error(saved.error()));
        return ordered_json(nullptr);
    });
    table.add("load_conversation", Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        std::string id = call.text("id");
        auto& state = call.state<state::AppState>();
        auto loaded = load_conversation(state.data_dir, id);
        if (!loaded) return unexpected(storage_error(loaded.error()));
        return write_conversation(*loaded);
    });
    table.add("remove_conversation", Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        std::string id = call.text("id");
        auto& state = call.state<state::AppState>();
        auto removed = remove_conversation(state.data_dir, id);
        if (!removed) return unexpected(storage_error(removed.error()));
        return ordered_json(nullptr);
    });
    table.add("list_conversations", Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        return list_conversation_summaries(call.state<state::AppState>().data_dir);
    });
}

}  // namespace kavo::conversations
