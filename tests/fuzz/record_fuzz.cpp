// Fuzz entry for one record reader, picked at build time with
// KAVO_FUZZ_READER (a name from record_readers.h). The input is one record
// line; whatever it holds, reading and writing the result must neither crash
// nor hang, and reading it where it lies, before bytes that would change its
// meaning were they read as part of it, must give what reading a copy gives.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "record_readers.h"
#include "sessions/model_json.h"
#include "sessions/record_json.h"

namespace {

kavo::fuzz::RecordReader chosen_reader() {
    for (const auto& row : kavo::fuzz::RECORD_READERS)
        if (row.name == KAVO_FUZZ_READER) return row.read;
    throw std::logic_error("unknown reader " KAVO_FUZZ_READER);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto read = chosen_reader();
    std::string_view line(reinterpret_cast<const char*>(data), size);
    // Write everything the line gave, as the follower would.
    auto written = [](kavo::sessions::ParsedLine parsed) {
        kavo::sessions::SessionUpdate update;
        update.entries = std::move(parsed.entries);
        return kavo::sessions::serialize_session_update(update);
    };
    std::string text = written(read(line, size, 0));
    if (text.empty()) __builtin_trap();
    std::string in_place(line);
    in_place.append(kavo::sessions::record_json::PARSE_SLACK, '"');
    in_place.replace(size, 4, "\\\"}\n");
    if (written(read(std::string_view(in_place.data(), size), size, kavo::sessions::record_json::PARSE_SLACK)) != text)
        __builtin_trap();
    return 0;
}
