#pragma once
// An answer whose status and headers have arrived; its body is read after,
// chunk by chunk as the network delivers it, or whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"

namespace kavo::net {

// A transport or read failure: the HTTP client's own text.
struct TransferFailure {
    std::string text;
    bool cancelled = false;
};

class Transfer;

class Response {
public:
    Response(std::unique_ptr<Transfer> transfer, std::uint16_t status,
             std::vector<std::pair<std::string, std::string>> headers);
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();

    std::uint16_t status() const { return status_; }
    // The first header of that name (any letter case), or none.
    std::optional<std::string> header(std::string_view name) const;
    // Names in lower case, in the order they came.
    const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }

    // The next piece of the body; none once it has ended.
    Expected<std::optional<std::string>, TransferFailure> next_chunk();
    // Calls `on_chunk` for each piece until the body ends or a read fails.
    Expected<Unit, TransferFailure> for_each_chunk(const std::function<void(std::string_view)>& on_chunk);
    // The whole body; fails once it grows past `limit` bytes.
    Expected<std::string, TransferFailure> read_all(std::size_t limit = static_cast<std::size_t>(-1));

private:
    std::unique_ptr<Transfer> transfer_;
    std::uint16_t status_;
    std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace kavo::net
