/*
 * Gives access to an answer's headers and reads its body from the Transfer it owns. Both
 * for_each_chunk and read_all loop over next_chunk, whose result has two layers: an error means
 * the read failed, an empty optional means the body ended.
 */
#include "net/response.h"

#include "net/transfer.h"

namespace kavo::net {

Response::Response(std::unique_ptr<Transfer> transfer, std::uint16_t status,
                   std::vector<std::pair<std::string, std::string>> headers)
    : transfer_(std::move(transfer)), status_(status), headers_(std::move(headers)) {}
// Defaulted here, where Transfer is a complete type, since unique_ptr must be able to delete it.
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers_) {
        if (key.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i) {
            // Only the asked name is lowered, as stored names already are.
            char c = name[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = key[i] == c;
        }
        if (same) return value;
    }
    return std::nullopt;
}

Expected<std::optional<std::string>, TransferFailure> Response::next_chunk() {
    // A moved-from response has no transfer and reads as ended.
    if (!transfer_) return std::optional<std::string>();
    return transfer_->next_chunk();
}

Expected<Unit, TransferFailure> Response::for_each_chunk(const std::function<void(std::string_view)>& on_chunk) {
    while (true) {
        auto chunk = next_chunk();
        if (!chunk) return unexpected(std::move(chunk.error()));
        if (!*chunk) return Unit{};
        on_chunk(**chunk);
    }
}

Expected<std::string, TransferFailure> Response::read_all(std::size_t limit) {
    std::string body;
    while (true) {
        auto chunk = next_chunk();
        if (!chunk) return unexpected(std::move(chunk.error()));
        if (!*chunk) return body;
        // Subtracting cannot wrap, as the body never exceeds the limit: with limit 10 and 7 bytes
        // held, 3 more fit and 4 fail.
        if ((*chunk)->size() > limit - body.size()) {
            return unexpected(TransferFailure{"the answer is too large", false});
        }
        body += **chunk;
    }
}

}  // namespace kavo::net
