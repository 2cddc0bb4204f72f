/*
 * Turns a request path into a ready answer. lookup_asset reduces the request to a bare file path,
 * searches the table linearly through find, unpacks the match with brotli_decompress and labels it
 * with content_type_for. Nothing is cached, so each lookup that finds an entry decompresses it
 * again. An empty result means either that no entry matched or that its data did not decompress;
 * callers cannot tell which.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

namespace kavo::shell {

// blob: images: previews of the pictures chosen for a support message.
const std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; connect-src 'self'; img-src 'self' data: blob:; font-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; frame-src 'none'; child-src 'none'";

namespace {

const EmbeddedAsset* find(std::span<const EmbeddedAsset> table, std::string_view path) {
    for (const auto& a : table)
        if (a.path == path) return &a;
    return nullptr;
}

}  // namespace

std::string content_type_for(std::string_view path) {
    if (path.ends_with(".html")) return "text/html";
    if (path.ends_with(".js") || path.ends_with(".mjs")) return "text/javascript";
    if (path.ends_with(".css")) return "text/css";
    if (path.ends_with(".svg")) return "image/svg+xml";
    if (path.ends_with(".png")) return "image/png";
    if (path.ends_with(".woff2")) return "font/woff2";
    if (path.ends_with(".json")) return "application/json";
    return "application/octet-stream";
}

std::optional<std::string> brotli_decompress(std::string_view compressed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    std::size_t available_in = compressed.size();
    // Starts as "needs more output" so the loop body runs at least once; empty input then ends as
    // "needs more input" and is refused below.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t buffer[64 * 1024];
        std::uint8_t* next_out = buffer;
        std::size_t available_out = sizeof buffer;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    // Truncated data stops the loop with "needs more input", so a partly filled `out` is dropped,
    // not returned.
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

std::optional<ServedAsset> lookup_asset(std::span<const EmbeddedAsset> table, std::string_view request_path) {
    std::string path(request_path);
    // Query and fragment never name a file.
    if (auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";

    // "/settings?tab=1" arrives here as "settings" and is tried as "settings", "settings.html" and
    // "settings/index.html" before the entry page.
    const EmbeddedAsset* found = find(table, path);
    if (!found) found = find(table, path + ".html");
    if (!found) found = find(table, path + "/index.html");
    if (!found && path.starts_with("assets/")) return std::nullopt;
    if (!found) found = find(table, "index.html");
    if (!found) return std::nullopt;

    auto bytes = brotli_decompress(found->compressed);
    if (!bytes) return std::nullopt;
    // Typed by the entry that answered, not by the request: "settings" served from "settings.html"
    // is text/html and so gets the policy.
    ServedAsset served{std::string(found->path), std::move(*bytes), content_type_for(found->path), std::nullopt};
    if (served.content_type == "text/html") served.content_security_policy = std::string(CONTENT_SECURITY_POLICY);
    return served;
}

}  // namespace kavo::shell
