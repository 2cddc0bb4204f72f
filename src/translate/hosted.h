#pragma once
// The translate command: one request to the hosted service, its event stream
// read as it arrives, snapshots to the page, cancellation by id.
#include <memory>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "sessions/model.h"
#include "base/cancel_handle.h"
#include "translate/stream.h"
#include "translate/translate_error.h"

namespace kavo::state {
struct AppState;
}

namespace kavo::translate {

enum class Speaker { user, assistant };

struct ContextTurn {
    Speaker speaker = Speaker::user;
    std::string text;
};

struct TranslateArgs {
    std::string id;
    std::string text;
    sessions::Role role = sessions::Role::me;
    std::vector<ContextTurn> context;
    std::shared_ptr<commands::Channel> on_snapshot;
};

// Argument decoders; failures throw ArgumentError with the reader's text.
sessions::Role decode_role(const ordered_json& value);
std::vector<ContextTurn> decode_context(const ordered_json& value);
TranslateArgs decode_translate_args(const commands::CommandCall& call);

// The request body: context, purpose, source, target, text (sorted keys).
json translation_request_body(const TranslateArgs& args, std::string_view source, std::string_view target);

// Puts a fresh handle into running_translations under `id`. A handle already
// there for that id is fired: its run ends as cancelled instead of running on
// out of reach.
std::shared_ptr<CancelHandle> register_translation(state::AppState& state, const std::string& id);
// Removes the entry under `id` only while it is still `handle`.
void unregister_translation(state::AppState& state, const std::string& id, const std::shared_ptr<CancelHandle>& handle);
// cancel_translation: takes the entry out and fires it; an unknown id changes nothing.
void cancel_translation(state::AppState& state, const std::string& id);

// Runs one translation with its handle registered; the final text or the
// failure ("cancelled" after a stop).
Expected<std::string, commands::CommandError> run_translation(state::AppState& state, const TranslateArgs& args,
                                                    const std::shared_ptr<CancelHandle>& handle,
                                                    Clock clock = [] { return std::chrono::steady_clock::now(); });

}  // namespace kavo::translate
