/*
 * Runs one translation from the command's JSON arguments to the final text. The decoders fill
 * TranslateArgs, register_translation stores a cancel handle under the id, and run_translation
 * takes that same handle, has the request sent and its stream read, then records usage or maps the
 * failure and drops the entry. Registration has to come first, because cancel_translation reaches
 * a run only through running_translations. Cancelling is cooperative: the run looks at its handle
 * before and after each blocking step.
 */
#include "translate/hosted.h"

#include <fmt/format.h>

#include "base/json_fields.h"
#include "service/api.h"
#include "account/sign_in_token.h"
#include "log/log.h"
#include "state/app_state.h"
#include "state/languages.h"
#include "text/utf8.h"
#include "usage/usage_commands.h"

namespace kavo::translate {

namespace {

constexpr std::string_view LOG_TARGET = "kavo_lib::translate::hosted";

// The JSON text of one name inside an externally tagged form: "me", or {"me": null}.
std::string variant_name(const ordered_json& value, std::string_view expected_kind) {
    if (value.is_string()) return value.get<std::string>();
    // With a single key the form is clear, so the key is the name; the value under it is not read
    // here.
    if (value.is_object() && value.size() == 1) return value.begin().key();
    throw std::invalid_argument(invalid_type(value, expected_kind));
}

JsonRead<Speaker> read_speaker(const JsonNode& node) {
    static constexpr std::pair<std::string_view, Speaker> speakers[] = {{"user", Speaker::user},
                                                                         {"assistant", Speaker::assistant}};
    return read_variant(node, speakers);
}

// A turn is {"speaker", "text"} or [speaker, text].
ContextTurn decode_turn(const ordered_json& value) {
    static const JsonFields<ContextTurn> fields = {
        value_field("speaker", &ContextTurn::speaker, &read_speaker),
        text_field("text", &ContextTurn::text),
    };
    auto turn = read_fields(JsonNode::from_json(value), "struct ContextTurn", fields, ContextTurn{},
                            RecordForm::object_or_sequence);
    // The error becomes an exception so that decode_context can catch it and add the argument's
    // name.
    if (!turn) throw std::invalid_argument(turn.error().message);
    return std::move(*turn);
}

// An unknown code gives the first entry of LANGUAGES, so the order of that table matters here.
const state::Language& language_or_english(std::string_view code) {
    const state::Language* found = state::find_language(code);
    return found ? *found : state::LANGUAGES[0];
}

using Outcome = Expected<std::string, TranslateError>;

// GCC 12 reports moving a std::variant holding an optional as a read of
// uninitialised memory (a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::noinline]] Outcome failed(TranslateError error) { return unexpected(std::move(error)); }
#pragma GCC diagnostic pop

// The translation proper. Answers none when it stopped for a cancel.
std::optional<Outcome> translate_proper(state::AppState& state, const TranslateArgs& args, CancelHandle& handle,
                                        const std::shared_ptr<CancelHandle>& shared_handle, const Clock& clock,
                                        std::uint64_t& sent_chars, std::optional<std::string>& token_used) {
    // One copy of the settings serves the whole run; a change made meanwhile cannot mix old and
    // new languages.
    const state::Settings settings = state::settings_snapshot(state);
    const bool from_user = args.role == sessions::Role::me;
    // The role sets the direction. With German as native and English as AI language, a `me` text
    // goes from German to English and an `ai` text from English to German.
    const state::Language& source = language_or_english(from_user ? settings.native_language : settings.ai_language);
    const state::Language& target = language_or_english(from_user ? settings.ai_language : settings.native_language);
    if (settings.provider != "hosted") return failed(failure::NotConfigured{});

    // Handed back through the parameter so that run_translation knows which token this run used if
    // the server answers "signed_out".
    token_used = account::load_token(state);
    if (!token_used)
        return failed(failure::Server{"signed_out", "This computer is not signed in", std::nullopt});

    // Counts code points, not bytes, and includes the context turns because they are sent too. The
    // caller records the sum only when the translation succeeds.
    sent_chars = text::char_count(args.text);
    for (const auto& turn : args.context) sent_chars += text::char_count(turn.text);

    auto built = service::build_request(state.service, net::Method::post, "/api/v1/translations", token_used);
    built.request.add_header("Accept", "text/event-stream");
    built.request.set_json_body(translation_request_body(args, source.code, target.code));
    built.request.set_cancel(shared_handle);
    const std::string& request_id = built.request_id;
    log::info(LOG_TARGET, "translate [{}]: {} chars, {} -> {}", request_id, text::char_count(args.text), source.code,
              target.code);

    // Checked on both sides of the call: before it, so a cancelled run sends nothing; after it, so
    // a cancel wins over whatever answer or error came back.
    if (handle.cancelled()) return std::nullopt;
    auto answer = service::send_request(built.request, "translate", request_id);
    if (handle.cancelled()) return std::nullopt;
    if (!answer) {
        const auto& error = answer.error();
        if (error.cancelled()) return std::nullopt;
        if (const auto* server = error.server())
            return failed(failure::Server{server->code, server->message, server->request_id});
        // Cancelled and server errors are dealt with above, so Unreachable is the kind expected
        // here; std::get throws std::bad_variant_access on another one.
        return failed(failure::Network{std::get<service::Unreachable>(error.kind).text});
    }

    StreamState stream;
    SnapshotThrottle throttle(clock);
    // A plain pointer is enough because `args` keeps the channel alive during the run. It may be
    // null; send_snapshot then sends nothing.
    commands::Channel* channel = args.on_snapshot.get();
    while (true) {
        if (handle.cancelled()) return std::nullopt;
        auto chunk = answer->next_chunk();
        if (handle.cancelled()) return std::nullopt;
        if (!chunk) {
            if (chunk.error().cancelled) return std::nullopt;
            return failed(failure::Network{chunk.error().text});
        }
        // A chunk read without error but holding no value marks the end of the stream.
        if (!*chunk) break;
        if (!feed_stream(**chunk, stream, throttle, channel))
            return failed(failure::Network{"the translation stream grew past its limit"});
    }
    // The last line may come without a newline and would otherwise stay in the buffer, possibly
    // with the "done" event in it.
    finish_stream(stream, throttle, channel);
    if (handle.cancelled()) return std::nullopt;

    // Judged only after the stream has ended, so a later "done" or "error" event replaces an
    // earlier one.
    switch (stream.outcome.kind) {
        case StreamOutcome::Kind::done: {
            const std::string& final_text = stream.outcome.text;
            if (final_text.empty()) {
                // A "done" without text is no translation: report it, never an empty success.
                log::warn(LOG_TARGET, "translate [{}]: {}", request_id, translate_error_message(failure::Empty{}));
                return failed(failure::Empty{});
            }
            log::info(LOG_TARGET, "translate [{}]: done, {} chars", request_id, text::char_count(final_text));
            // This passes the same throttle as the other snapshots and may be held back; the
            // returned text does not depend on it.
            send_snapshot(throttle, channel, final_text);
            return Outcome(final_text);
        }
        case StreamOutcome::Kind::error: {
            failure::Server error{stream.outcome.code, stream.outcome.message, stream.outcome.request_id};
            log::warn(LOG_TARGET, "translate [{}]: {}", request_id, translate_error_message(error));
            return failed(std::move(error));
        }
        case StreamOutcome::Kind::nothing: break;
    }
    // Snapshots alone are no result: a stream that closes without "done" or "error" counts as a
    // network failure, and the partial text is not returned.
    log::warn(LOG_TARGET, "translate [{}]: the stream ended without a result", request_id);
    return failed(failure::Network{"the connection closed before the translation was finished"});
}

}  // namespace

sessions::Role decode_role(const ordered_json& value) {
    std::string name;
    try {
        name = variant_name(value, "string or map");
    } catch (const std::invalid_argument& e) {
        // Rethrown with the argument's name, which variant_name does not know.
        throw commands::ArgumentError("role", e.what());
    }
    if (name == "me") return sessions::Role::me;
    if (name == "ai") return sessions::Role::ai;
    throw commands::ArgumentError("role", fmt::format("unknown variant `{}`, expected `me` or `ai`", name));
}

std::vector<ContextTurn> decode_context(const ordered_json& value) {
    if (!value.is_array()) throw commands::ArgumentError("context", invalid_type(value, "a sequence"));
    std::vector<ContextTurn> turns;
    try {
        // One bad turn rejects the whole context; no partial list is returned.
        for (const auto& item : value) turns.push_back(decode_turn(item));
    } catch (const std::invalid_argument& e) {
        throw commands::ArgumentError("context", e.what());
    }
    return turns;
}

TranslateArgs decode_translate_args(const commands::CommandCall& call) {
    TranslateArgs args;
    args.id = call.text("id");
    args.text = call.text("text");
    args.role = decode_role(call.value("role"));
    args.context = decode_context(call.value("context"));
    args.on_snapshot = call.channel("onSnapshot");
    return args;
}

json translation_request_body(const TranslateArgs& args, std::string_view source, std::string_view target) {
    json context = json::array();
    for (const auto& turn : args.context)
        context.push_back({{"speaker", turn.speaker == Speaker::user ? "USER" : "ASSISTANT"}, {"text", turn.text}});
    json body = json::object();
    body["context"] = std::move(context);
    // The role also picks the purpose, so it has to agree with the direction chosen in
    // translate_proper: `me` goes with native to AI language.
    body["purpose"] = args.role == sessions::Role::me ? "PROMPT_FOR_AI" : "REPLY_FOR_READER";
    body["source"] = std::string(source);
    body["target"] = std::string(target);
    body["text"] = args.text;
    return body;
}

// The new handle takes the slot under the lock, so there is no moment when the id has no entry.
// The old handle is fired only after the lock is released, which keeps cancel() and whatever it
// wakes from running while the map is locked.
std::shared_ptr<CancelHandle> register_translation(state::AppState& state, const std::string& id) {
    auto handle = std::make_shared<CancelHandle>();
    std::shared_ptr<CancelHandle> replaced;
    {
        auto running = state.running_translations.lock();
        auto& slot = (*running)[id];
        replaced = std::move(slot);
        slot = handle;
    }
    if (replaced) replaced->cancel();
    return handle;
}

void unregister_translation(state::AppState& state, const std::string& id, const std::shared_ptr<CancelHandle>& handle) {
    auto running = state.running_translations.lock();
    auto it = running->find(id);
    // The handle is compared because the id may have been registered again. If run A was replaced
    // by run B, A still ends here later and must not remove B's entry.
    if (it != running->end() && it->second == handle) running->erase(it);
}

void cancel_translation(state::AppState& state, const std::string& id) {
    std::shared_ptr<CancelHandle> handle;
    {
        auto running = state.running_translations.lock();
        auto it = running->find(id);
        if (it == running->end()) return;
        // The handle is moved out before the erase so that it outlives the entry and can be fired
        // without the lock. The run's own unregister_translation then finds nothing to remove.
        handle = std::move(it->second);
        running->erase(it);
    }
    handle->cancel();
}

// `handle` should be the one registered under `args.id`, since the entry is removed at the end.
// `outcome` has three states: empty for a cancelled run, an error, or the final text.
Expected<std::string, commands::CommandError> run_translation(state::AppState& state, const TranslateArgs& args,
                                                    const std::shared_ptr<CancelHandle>& handle, Clock clock) {
    std::uint64_t sent_chars = 0;
    std::optional<std::string> token;
    std::optional<Outcome> outcome;
    if (!handle->cancelled()) outcome = translate_proper(state, args, *handle, handle, clock, sent_chars, token);

    // Starts as "cancelled", which covers both a handle fired before the start and a run that
    // stopped midway.
    Expected<std::string, commands::CommandError> answer = unexpected(commands::command_error("cancelled"));
    if (outcome && *outcome) {
        // Recorded before the next line moves the text out. A 12-character text with a
        // 30-character turn and a 15-character result gives {1, 42, 15}.
        usage::record_usage(state, state::Counts{1, sent_chars, text::char_count(**outcome)});
        answer = std::move(**outcome);
    } else if (outcome) {
        const TranslateError& error = outcome->error();
        // translate_proper also reports "signed_out" when no token was loaded; then there is
        // nothing to sign out.
        if (translate_error_code(error) == "signed_out" && token) account::sign_out_locally(state, *token);
        answer = unexpected(translate_command_error(error));
    }
    handle->clear_waker();
    unregister_translation(state, args.id, handle);
    return answer;
}

}  // namespace kavo::translate
