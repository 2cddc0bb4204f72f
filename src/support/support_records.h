#pragma once
// The support records the hosted service answers, read strictly like the
// account records, and written for the interface with their keys in order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "base/json.h"

namespace kavo::support {

struct SupportMessage {
    std::string id;
    std::string author;  // "USER", "AUTO" or customer service
    std::string body;
    std::vector<std::string> pictures;
    std::string created_at;
};

struct SupportThread {
    std::string hours;
    std::string status;
    std::vector<SupportMessage> messages;
};

Expected<SupportThread, std::string> read_support_thread(std::string_view body);
// The picture id of an upload's answer {"id"}.
Expected<std::string, std::string> read_uploaded(std::string_view body);
// The count of an unread answer {"unread"}: a whole number 0 to 4294967295.
Expected<std::uint32_t, std::string> read_unread(std::string_view body);

// {"hours", "status", "messages"}, each message {"id", "author", "body",
// "pictures", "createdAt"}.
ordered_json write_support_thread(const SupportThread& thread);

}  // namespace kavo::support
