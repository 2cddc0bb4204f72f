/*
 * Turns the page's calls into work for the Keeper and its results into JSON answers. Arguments are
 * decoded first, and a malformed one throws an ArgumentError before the Keeper is touched. Saves,
 * changes and removals only queue work, so a null answer means accepted, not written; a write that
 * fails later shows up in the save state, which is both pushed as an event and answered on
 * request.
 */
#include "conversations/conversation_commands.h"

#include "conversations/keeper.h"
#include "conversations/store.h"
#include "shell/desktop.h"
#include "state/app_state.h"

namespace kavo::conversations {

Conversation decode_conversation_argument(const ordered_json& value) {
    auto conversation = read_conversation(JsonNode::from_json(value));
    if (!conversation) throw commands::ArgumentError("conversation", conversation.error().text());
    return std::move(*conversation);
}

ordered_json save_state_json(const SaveState& state) {
    ordered_json out = ordered_json::object();
    out["failing"] = state.failing;
    // Both branches are wrapped in ordered_json so that the conditional has one type; the keys
    // stay present, as null, while nothing fails.
    out["reason"] = state.failing ? ordered_json(state.reason) : ordered_json(nullptr);
    out["detail"] = state.failing ? ordered_json(state.detail) : ordered_json(nullptr);
    return out;
}

void tell_window_of_saves(Keeper& keeper, shell::Desktop& desktop) {
    // The listener keeps a reference, so the desktop must outlive its use by the keeper. It runs
    // on the keeper's thread with the listener mutex held: calling on_save_state from inside it
    // would deadlock.
    keeper.on_save_state([&desktop](const SaveState& state) { desktop.emit("conversations-save-state", save_state_json(state)); });
}

namespace {

// All or nothing: one item that is not a string rejects the whole list, while an empty array gives
// an empty list.
std::vector<std::string> id_list(const ordered_json& value, const char* key) {
    std::vector<std::string> out;
    if (!value.is_array()) throw commands::ArgumentError(key, invalid_type(value, "a sequence"));
    for (const auto& item : value) {
        if (!item.is_string()) throw commands::ArgumentError(key, invalid_type(item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

// {"conversation": the conversation's head with the changed messages,
//  "removed": ids, "order": ids or null}
Changes decode_changes(commands::CommandCall& call) {
    Conversation conversation = decode_conversation_argument(call.value("conversation"));
    Changes changes;
    changes.head = Head{std::move(conversation.id), std::move(conversation.title), std::move(conversation.updated),
                        std::move(conversation.session)};
    changes.messages = std::move(conversation.messages);
    changes.removed = id_list(call.value("removed"), "removed");
    // Null leaves the order unset, whereas [] is passed on as an empty order.
    if (const auto& order = call.value("order"); !order.is_null()) changes.order = id_list(order, "order");
    return changes;
}

}  // namespace

void register_conversation_commands(commands::CommandTable& table) {
    using Mode = commands::CommandTable::Mode;
    // Saves are taken at once and written by the keeper's thread; loading and
    // listing wait for that thread, so they run as tasks, never holding the
    // calls behind them.
    table.add("save_conversation", Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        Conversation conversation = decode_conversation_argument(call.value("conversation"));
        auto saved = call.state<Keeper>().save(conversation);
        if (!saved) return unexpected(storage_error(saved.error()));
        return ordered_json(nullptr);
    });
    table.add("update_conversation", Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        Changes changes = decode_changes(call);
        // Fails when the conversation is neither waiting to be written nor on disk, or when its
        // removal is still waiting.
        auto saved = call.state<Keeper>().save_changes(changes);
        if (!saved) return unexpected(storage_error(saved.error()));
        return ordered_json(nullptr);
    });
    table.add("load_conversation", Mode::async, [](commands::CommandCall& call) -> commands::CommandAnswer {
        std::string id = call.text("id");
        auto loaded = call.state<Keeper>().load(id);
        if (!loaded) return unexpected(storage_error(loaded.error()));
        // Without a run of messages to share from the file, as when a whole save still waits in
        // memory, `before` holds the complete answer.
        if (!loaded->file) return commands::RawJson{std::move(loaded->before)};
        // The view points into the string that `file` owns; moving the shared pointer leaves that
        // string in place, so the view stays valid as long as the answer holds the pointer.
        return commands::RawJson{std::move(loaded->before), std::move(loaded->file), std::move(loaded->after),
                                 loaded->in_file};
    });
    table.add("remove_conversation", Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        std::string id = call.text("id");
        // Replaces whatever save or changes were waiting for this id.
        auto removed = call.state<Keeper>().remove(id);
        if (!removed) return unexpected(storage_error(removed.error()));
        return ordered_json(nullptr);
    });
    table.add("conversations_save_state", Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        return save_state_json(call.state<Keeper>().save_state());
    });
    table.add("list_conversations", Mode::async, [](commands::CommandCall& call) -> commands::CommandAnswer {
        return call.state<Keeper>().list();
    });
}

}  // namespace kavo::conversations
