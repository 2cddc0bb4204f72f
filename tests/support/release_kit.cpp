/*
 * Builds signed test releases by running `minisign` and `tar` through the shell and reading back
 * the files they write. Keys, signatures, staging folders and archives all land in the kit's
 * folder. A command that fails throws, so a test does not go on with half-made files.
 */
#include "support/release_kit.h"

#include <cstdio>
#include <stdexcept>

#include <sodium.h>

namespace kavo::test {

namespace {

// Inside single quotes the shell takes all characters literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The length from sodium includes a closing zero byte, dropped here: "ab" needs 5 bytes and
    // yields the 4 of "YWI=".
    out.resize(out.size() - 1);
    return out;
}

}  // namespace

std::string run_command(const std::string& command) {
    std::string output;
    // Error output is merged in, so the exception below can show why the command failed.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + output);
    return output;
}

ReleaseKit::ReleaseKit(std::filesystem::path dir) : dir_(std::move(dir)) { std::filesystem::create_directories(dir_); }

SigningKey ReleaseKit::make_key(const std::string& name) {
    SigningKey key;
    key.secret_file = dir_ / (name + ".key");
    auto pub = dir_ / (name + ".pub");
    // -W makes a key without a password, so nothing waits for input, and -f replaces an earlier
    // pair of the same name.
    run_command("minisign -G -W -f -p " + quoted(pub.string()) + " -s " + quoted(key.secret_file.string()));
    key.public_base64 = base64(read_file(pub));
    return key;
}

std::string ReleaseKit::sign(const std::filesystem::path& file, const SigningKey& key, bool legacy,
                             const std::string& trusted_comment) {
    // The counter, shared with archive(), gives each signature a file of its own.
    auto sig = dir_ / ("sig-" + std::to_string(++counter_) + ".minisig");
    run_command("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(key.secret_file.string()) +
                " -m " + quoted(file.string()) + " -x " + quoted(sig.string()) +
                (trusted_comment.empty() ? "" : " -t " + quoted(trusted_comment)));
    return base64(read_file(sig));
}

std::filesystem::path ReleaseKit::archive(const std::string& name,
                                          const std::vector<std::pair<std::string, std::string>>& files) {
    // Names with ".." or a leading "/" are laid out under a folder deep enough
    // and stored as given (-P).
    auto stage = dir_ / ("stage-" + std::to_string(++counter_));
    // Two levels down, "../x" lands in stage/a and "../../x" in the stage folder, both still
    // inside the kit.
    auto work = stage / "a" / "b";
    std::filesystem::create_directories(work);
    std::string names;
    for (const auto& [entry, content] : files) {
        // A name must not be empty. One with a leading "/" is laid out under the stage folder and
        // archived by that full path, so it stays absolute.
        auto path = entry.front() == '/' ? stage / entry.substr(1) : work / entry;
        std::filesystem::create_directories(path.parent_path());
        write_file(path, content);
        names += " " + quoted(entry.front() == '/' ? path.string() : entry);
    }
    auto out = dir_ / (name + ".tar.gz");
    // Changing to the work folder first lets tar find the relative names. An empty file list makes
    // tar fail, and so this call throws.
    run_command("cd " + quoted(work.string()) + " && tar -czPf " + quoted(out.string()) + names);
    return out;
}

}  // namespace kavo::test
