// Fuzz entry for one record reader, picked at build time with
// KAVO_FUZZ_READER (a name from record_readers.h). The input is one record
// line; whatever it holds, reading and writing the result must neither crash
// nor hang.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "record_readers.h"
#include "sessions/model_json.h"

namespace {

kavo::fuzz::RecordReader chosen_reader() {
    for (const auto& row : kavo::fuzz::record_readers)
        if (row.name == KAVO_FUZZ_READER) return row.read;
    throw std::logic_error("unknown reader " KAVO_FUZZ_READER);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto read = chosen_reader();
    std::string_view line(reinterpret_cast<const char*>(data), size);
    auto parsed = read(line, size);
    // Write everything the line gave, as the follower would.
    kavo::sessions::SessionUpdate update;
    update.entries = std::move(parsed.entries);
    std::string text = kavo::sessions::serialize_session_update(update);
    if (text.empty()) __builtin_trap();
    return 0;
}
