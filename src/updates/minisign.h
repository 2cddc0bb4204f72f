#pragma once
// minisign signatures: Ed25519 over the file ("Ed") or over its BLAKE2b-512
// hash ("ED"), plus the global signature over the trusted comment.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "updates/update_error.h"

namespace kavo::updates {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature is over the file's BLAKE2b-512 hash
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// Reads the public key as the build settings hold it: the Base64 text of the
// key file, the key file itself, or only its key line.
Expected<MinisignPublicKey, std::string> parse_public_key(std::string_view text);

// Reads a release's signature: the Base64 text of the ".minisig" file.
// Every failure is of the signature kind.
Expected<MinisignSignature, UpdateError> parse_signature(std::string_view base64_text);

// Checks the signature of the file at `path`. A key id that is not the key's,
// a signature that does not verify, or a trusted comment that does not verify
// is of the signature kind; a file that cannot be read is a plain failure.
Expected<Unit, UpdateError> verify_file(const std::filesystem::path& path, const MinisignSignature& signature,
                                        const MinisignPublicKey& key);

}  // namespace kavo::updates
