#include "translate/translation_commands.h"

#include "state/app_state.h"
#include "translate/hosted.h"
#include "language/masker.h"

namespace kavo {

namespace {

using namespace translate;

struct PreparedTranslation {
    TranslateArgs args;
    std::shared_ptr<CancelHandle> handle;
};

}  // namespace

void register_translation_commands(CommandTable& table) {
    // The handle goes into running_translations on the dispatching thread, in
    // call order, so a cancel_translation that follows at once always finds it.
    // A stream: however many the service holds, the other calls find a thread.
    table.add(
        "translate", CommandTable::Mode::stream,
        [](CommandCall& call) -> std::shared_ptr<void> {
            auto prepared = std::make_shared<PreparedTranslation>();
            prepared->args = decode_translate_args(call);
            prepared->handle = register_translation(call.state<AppState>(), prepared->args.id);
            return prepared;
        },
        [](CommandCall& call) -> CommandAnswer {
            auto prepared = std::static_pointer_cast<PreparedTranslation>(call.prepared());
            auto& state = call.state<AppState>();
            auto result = run_translation(state, prepared->args, prepared->handle);
            if (!result) return unexpected(std::move(result.error()));
            return ordered_json(std::move(*result));
        });

    table.add("cancel_translation", CommandTable::Mode::sync, [](CommandCall& call) -> CommandAnswer {
        std::string id = call.text("id");
        cancel_translation(call.state<AppState>(), id);
        return ordered_json(nullptr);
    });

    table.add("detect_direction", CommandTable::Mode::sync, [](CommandCall& call) -> CommandAnswer {
        std::string text = call.text("text");
        const Settings settings = settings_snapshot(call.state<AppState>());
        auto found = which_language(text, settings.ai_language, settings.native_language);
        return ordered_json(found && *found == settings.ai_language ? "ai" : "me");
    });
}

}  // namespace kavo
