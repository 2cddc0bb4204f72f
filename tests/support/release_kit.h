#pragma once
// Test releases made with Debian's `minisign` and `tar`: key pairs,
// signatures and gzip-compressed archives, in a temporary folder.
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kavo::test {

// Runs a shell command; throws with its output when it fails.
std::string run_command(const std::string& command);

struct SigningKey {
    std::filesystem::path secret_file;
    std::string public_base64;  // Base64 of the public key file, as the build settings hold it
};

class ReleaseKit {
public:
    explicit ReleaseKit(std::filesystem::path dir);
    const std::filesystem::path& dir() const { return dir_; }

    SigningKey make_key(const std::string& name);
    // Base64 text of the ".minisig" file; `legacy` signs the file itself
    // ("Ed") instead of its hash ("ED"). An empty trusted comment leaves
    // minisign's own.
    std::string sign(const std::filesystem::path& file, const SigningKey& key, bool legacy = false,
                     const std::string& trusted_comment = "");
    // "<name>.tar.gz" in dir() holding `files` ({name in the archive, content}).
    std::filesystem::path archive(const std::string& name,
                                  const std::vector<std::pair<std::string, std::string>>& files);

private:
    std::filesystem::path dir_;
    int counter_ = 0;
};

}  // namespace kavo::test
