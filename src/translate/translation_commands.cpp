/*
 * Registers the translate, cancel and direction commands with the dispatcher's table. A
 * translation passes through two callbacks: the first decodes the arguments and registers a cancel
 * handle under their id, and the second picks both up through the call and runs the translation.
 * Cancelling works through that same id in the shared AppState.
 */
#include "translate/translation_commands.h"

#include "state/app_state.h"
#include "translate/hosted.h"
#include "language/masker.h"

namespace kavo::translate {

namespace {

using namespace translate;

struct PreparedTranslation {
    TranslateArgs args;
    std::shared_ptr<CancelHandle> handle;
};

}  // namespace

void register_translation_commands(commands::CommandTable& table) {
    // The handle goes into running_translations on the dispatching thread, in
    // call order, so a cancel_translation that follows at once always finds it.
    table.add(
        "translate", commands::CommandTable::Mode::network,
        [](commands::CommandCall& call) -> std::shared_ptr<void> {
            auto prepared = std::make_shared<PreparedTranslation>();
            prepared->args = decode_translate_args(call);
            prepared->handle = register_translation(call.state<state::AppState>(), prepared->args.id);
            return prepared;
        },
        [](commands::CommandCall& call) -> commands::CommandAnswer {
            // The cast from the untyped pointer is unchecked, so this type must stay the one that
            // the first callback creates.
            auto prepared = std::static_pointer_cast<PreparedTranslation>(call.prepared());
            auto& state = call.state<state::AppState>();
            auto result = run_translation(state, prepared->args, prepared->handle);
            if (!result) return unexpected(std::move(result.error()));
            return ordered_json(std::move(*result));
        });

    table.add("cancel_translation", commands::CommandTable::Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        std::string id = call.text("id");
        cancel_translation(call.state<state::AppState>(), id);
        return ordered_json(nullptr);
    });

    table.add("detect_direction", commands::CommandTable::Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        std::string text = call.text("text");
        // Both languages come from one snapshot, so they belong to the same state of the settings.
        const state::Settings settings = state::settings_snapshot(call.state<state::AppState>());
        auto found = language::which_language(text, settings.ai_language, settings.native_language);
        // Text whose language is not recognised, or is neither of the two, also answers "me".
        return ordered_json(found && *found == settings.ai_language ? "ai" : "me");
    });
}

}  // namespace kavo::translate
