#pragma once
// The interface's files, stored Brotli-compressed inside the program, and the
// rules by which the kavo://localhost scheme answers a path.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kavo::shell {

struct EmbeddedAsset {
    std::string_view path;        // without the leading "/", e.g. "index.html"
    std::string_view compressed;  // Brotli
};

struct ServedAsset {
    std::string path;  // the asset that answered
    std::string bytes;
    std::string content_type;
    std::optional<std::string> content_security_policy;  // HTML answers only
};

// The policy of every page the app serves. The bridge's own transport (this
// origin) replaces the ipc: addresses of other shells.
extern const std::string_view CONTENT_SECURITY_POLICY;

std::string content_type_for(std::string_view path);

// Looks `request_path` up: the path itself, then with ".html", then with
// "/index.html", then the entry page. A missing file under "assets/" is not
// answered with the entry page: a script or stylesheet that is HTML only
// turns into a confusing type error. Empty when nothing answers.
std::optional<ServedAsset> lookup_asset(std::span<const EmbeddedAsset> table, std::string_view request_path);

// The table compiled into the program.
std::span<const EmbeddedAsset> embedded_assets();

std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace kavo::shell
