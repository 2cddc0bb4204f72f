#pragma once
// The record readers the fuzz targets drive. One row per reader; each row
// becomes its own fuzz target and replay test (see CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sessions/claude/claude_record.h"
#include "sessions/codex/codex_record.h"
#include "sessions/model.h"

namespace kavo::fuzz {

using RecordReader = sessions::ParsedLine (*)(std::string_view line, std::uint64_t offset, std::size_t slack);

struct ReaderRow {
    std::string_view name;  // names the target, "<name>_record_fuzz", and its fixture folder
    RecordReader read;
};

inline constexpr ReaderRow RECORD_READERS[] = {
    {"claude", &sessions::claude::read_claude_record},
    {"codex", &sessions::codex::read_codex_record},
};

}  // namespace kavo::fuzz
