/*
 * Parses minisign public keys and signatures and checks a downloaded file against them. Both
 * parsers undo the Base64, split the text into lines and copy fixed-size fields out of the binary
 * records. verify_file then compares key ids, maps the file into memory, and checks two signatures
 * with libsodium: one over the file or its hash, and one over the first signature plus the trusted
 * comment.
 */
#include "updates/minisign.h"

#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/base64.h"
#include "text/utf8.h"

namespace kavo::updates {

namespace {

constexpr std::string_view UNTRUSTED = "untrusted comment:";
// The trailing space belongs to the prefix: parse_signature cuts off exactly this length, and the
// rest must match the signed comment byte for byte.
constexpr std::string_view TRUSTED = "trusted comment: ";

// sodium_init answers 1 when the library was already initialised, so only a negative result is a
// failure. The static keeps the first outcome for the whole process.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// A minisign file may break its Base64 across lines.
std::optional<std::string> from_base64(std::string_view text) { return base64_decode(text, " \t\r\n"); }

// The views point into `text`, which must outlive them. Empty lines are kept, but a final newline
// adds none: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

UpdateError bad_signature(std::string text) { return update_error(UpdateError::Kind::signature, std::move(text)); }

// The file's bytes, mapped; empty files map to nothing.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return;
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return;
        size_ = static_cast<std::size_t>(st.st_size);
        ok_ = true;
        // mmap refuses a length of zero, so an empty file counts as read without a mapping.
        if (size_ == 0) return;
        void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (data == MAP_FAILED) {
            ok_ = false;
            return;
        }
        data_ = static_cast<const unsigned char*>(data);
    }
    // Copes with every point at which the constructor may have returned, since each resource is
    // released only if it was obtained.
    ~MappedFile() {
        if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
        if (fd_ >= 0) ::close(fd_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool ok() const { return ok_; }
    // An empty file still yields a non-null pointer, to go with its size of 0.
    const unsigned char* data() const { return data_ ? data_ : reinterpret_cast<const unsigned char*>(""); }
    std::size_t size() const { return size_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

Expected<MinisignPublicKey, std::string> parse_public_key(std::string_view text) {
    std::string decoded_file;
    if (text.find(UNTRUSTED) == std::string_view::npos) {
        auto decoded = from_base64(text);
        if (!decoded) return unexpected(std::string("the update public key is not valid Base64"));
        // A key record is 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key. Text
        // that decodes to this size is a key line itself, so it is kept encoded for the common
        // path below; any other size is taken as the text of a key file.
        if (decoded->size() == 42) {
            decoded_file = std::string(text);  // only the key line was given
        } else {
            decoded_file = std::move(*decoded);
        }
    } else {
        decoded_file = std::string(text);
    }
    // The key line: the first line that is not a comment.
    std::string_view key_line;
    for (auto line : lines_of(decoded_file)) {
        if (line.empty() || line.starts_with(UNTRUSTED)) continue;
        key_line = line;
        break;
    }
    // With no key line found, this decodes an empty view, and the size check below rejects the
    // result.
    auto raw = from_base64(key_line);
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) {
        return unexpected(std::string("the update public key is not a minisign Ed25519 key"));
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

Expected<MinisignSignature, UpdateError> parse_signature(std::string_view base64_text) {
    auto file = from_base64(base64_text);
    if (!file) return unexpected(bad_signature("the signature is not valid Base64"));
    if (!text::is_valid_utf8(*file)) return unexpected(bad_signature("the signature is not text"));
    auto lines = lines_of(*file);
    if (lines.size() < 4 || !lines[0].starts_with(UNTRUSTED) || !lines[2].starts_with(TRUSTED)) {
        return unexpected(bad_signature("the signature is not a minisign signature"));
    }
    auto sig = from_base64(lines[1]);
    auto global = from_base64(lines[3]);
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
    // signature is a bare 64 bytes.
    if (!sig || sig->size() != 74 || !global || global->size() != 64) {
        return unexpected(bad_signature("the signature is not a minisign signature"));
    }
    MinisignSignature out;
    // The two algorithm marks differ only in the case of the second letter, so this comparison
    // must stay case-sensitive.
    if (sig->compare(0, 2, "ED") == 0) {
        out.prehashed = true;
    } else if (sig->compare(0, 2, "Ed") != 0) {
        return unexpected(bad_signature("the signature uses an unknown algorithm"));
    }
    std::memcpy(out.key_id.data(), sig->data() + 2, 8);
    std::memcpy(out.signature.data(), sig->data() + 10, 64);
    out.trusted_comment = std::string(lines[2].substr(TRUSTED.size()));
    std::memcpy(out.global_signature.data(), global->data(), 64);
    return out;
}

Expected<Unit, UpdateError> verify_file(const std::filesystem::path& path, const MinisignSignature& signature,
                                        const MinisignPublicKey& key) {
    if (!sodium_ready()) return unexpected(update_failed("libsodium could not be initialised"));
    // The id only tells which key was meant and gives a clearer message; the proof is in the
    // signature checks below.
    if (signature.key_id != key.key_id) {
        return unexpected(bad_signature("the signature was made with another key"));
    }
    MappedFile file(path);
    if (!file.ok()) return unexpected(update_failed(fmt::format("could not read the download: {}", std::strerror(errno))));

    int verified;
    if (signature.prehashed) {
        // BLAKE2b's maximum output is 64 bytes, the 512-bit hash that the prehashed form signs.
        // Another length would give a different hash, not a shortened one.
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, sizeof hash);
        crypto_generichash_update(&state, file.data(), file.size());
        crypto_generichash_final(&state, hash, sizeof hash);
        verified = crypto_sign_verify_detached(signature.signature.data(), hash, sizeof hash, key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature.signature.data(), file.data(), file.size(), key.key.data());
    }
    if (verified != 0) return unexpected(bad_signature("the signature does not match the download"));

    // The global signature covers the 64 raw signature bytes followed by the comment without its
    // prefix, which ties the comment to this signature. The length is passed explicitly because
    // the raw bytes may contain zeros.
    std::string global_message(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    global_message += signature.trusted_comment;
    if (crypto_sign_verify_detached(signature.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(global_message.data()),
                                    global_message.size(), key.key.data()) != 0) {
        return unexpected(bad_signature("the signature's trusted comment does not verify"));
    }
    return Unit{};
}

}  // namespace kavo::updates
