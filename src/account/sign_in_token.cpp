#include "account/sign_in_token.h"

#include <cerrno>

#include <unistd.h>

#include "base/atomic_write.h"
#include "base/own_file.h"
#include "log/log.h"
#include "shell/paths.h"
#include "state/app_state.h"
#include "base/replace_file.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace kavo::account {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib::state";

std::filesystem::path token_path(const state::AppState& state) { return state.data_dir / "sign-in-token"; }

std::optional<std::string> read_token_file(const std::filesystem::path& path) {
    auto content = read_own_file(path, SIGN_IN_TOKEN_FILE_MAX_BYTES);
    if (!content) {
        // Left where it is: a sign-in replaces it, a sign-out removes it.
        if (content.error().planted())
            log::warn(LOG_TARGET, "reading the sign-in token: {}; signed out", content.error().text());
        return std::nullopt;
    }
    if (!text::is_valid_utf8(*content)) return std::nullopt;
    std::string token = std::string(text::trim_white_space(*content));
    if (token.empty()) return std::nullopt;
    return token;
}

Expected<Unit, std::string> write_token_file(const state::AppState& state, const std::string& token) {
    if (!shell::paths::ensure_private_dir(state.data_dir)) {
        auto error = create_private_folders(state.data_dir);
        return unexpected(error ? error.message() : system_error_text(errno));
    }
    return replace_file(token_path(state), token, 0600);
}

Expected<Unit, std::string> remove_token_file(const state::AppState& state) {
    if (::unlink(token_path(state).c_str()) != 0 && errno != ENOENT) return unexpected(system_error_text(errno));
    return Unit{};
}

// Reads the file into the cache when it has not been read yet; the caller
// holds the token lock.
void ensure_read(const state::AppState& state, state::SignInTokenCache& cache) {
    if (cache.read) return;
    cache.token = read_token_file(token_path(state));
    cache.read = true;
}

}  // namespace

std::optional<std::string> load_token(state::AppState& state) {
    auto cache = state.sign_in_token.lock();
    ensure_read(state, *cache);
    return cache->token;
}

// The token lock is held across the file work: a store and a refusal's
// compare-and-remove never interleave, and two stores never share the
// temporary file. The work is a few local file calls, never a network request.
Expected<Unit, std::string> store_token(state::AppState& state, const std::optional<std::string>& token) {
    auto cache = state.sign_in_token.lock();
    auto done = token ? write_token_file(state, *token) : remove_token_file(state);
    if (!done) return done;
    cache->read = true;
    // Another account's replies start from nothing, so its first one is announced.
    if (cache->token != token) state.unread_replies.store(0);
    cache->token = token;
    return Unit{};
}

void sign_out_locally(state::AppState& state, std::string_view refused_token) {
    auto cache = state.sign_in_token.lock();
    ensure_read(state, *cache);
    if (!cache->token || *cache->token != refused_token) return;
    log::info(LOG_TARGET, "the server no longer accepts this computer's token; signed out here too");
    if (auto removed = remove_token_file(state); !removed) {
        log::warn(LOG_TARGET, "could not remove the sign-in token: {}", removed.error());
        return;
    }
    cache->token.reset();
    state.unread_replies.store(0);
}

}  // namespace kavo::account
