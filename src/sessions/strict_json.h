#pragma once
// Small steps for reading record lines with simdjson On-Demand as strictly
// as a typed reader: every skipped value is still checked, repeated known
// keys are caught by the caller, and nothing may follow the top value.
#include <string_view>

#include <simdjson.h>

namespace kavo::sessions::strict_json {

namespace od = simdjson::ondemand;

// Walks a value whole, checking every atom, string and key on the way.
simdjson::error_code check_value(od::value value, int depth = 0);

// True when nothing but white space follows what was read of the document.
bool at_document_end(od::document& document);

// The parser of this thread, reused across lines.
od::parser& thread_parser();

}  // namespace kavo::sessions::strict_json
