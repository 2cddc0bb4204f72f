#pragma once
// This computer's sign-in token: the file "sign-in-token" in the data folder,
// read once per run into a cache in AppState.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "state/sign_in_token_cache.h"

namespace kavo::state {
struct AppState;
}

namespace kavo::account {

// The largest token file read; the service's tokens are a few hundred bytes.
inline constexpr std::uint64_t SIGN_IN_TOKEN_FILE_MAX_BYTES = 64 * 1024;

// The stored token, or none. Reads the file only on the first call.
std::optional<std::string> load_token(state::AppState& state);

// With a token: writes it (owner read and write only) and caches it. With
// none: removes the file; a missing file counts as removed. On failure the
// cache and the old file stay as they were and the error text is answered.
Expected<Unit, std::string> store_token(state::AppState& state, const std::optional<std::string>& token);

// The service refused `refused_token`. Removes the stored token only while it
// is still that one: a refusal that arrives after a newer sign-in must not
// sign the newer one out.
void sign_out_locally(state::AppState& state, std::string_view refused_token);

}  // namespace kavo::account
