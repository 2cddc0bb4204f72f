#pragma once
// What AppState keeps of this computer's sign-in token; account/sign_in_token.h
// reads and writes it.
#include <optional>
#include <string>

namespace kavo::state {

// The `sign_in_token` field of AppState.
struct SignInTokenCache {
    bool read = false;                 // false until the file has been read once
    std::optional<std::string> token;  // none: signed out, or the file was unusable
};

}  // namespace kavo::state
