#pragma once
// Test helpers shared by the programs that read what the app logged or the
// key order of an answer.
#include <string>
#include <vector>

#include "base/json.h"
#include "log/log.h"
#include "support/temp_dir.h"

namespace kavo::test {

// Everything logged so far by this test program: the first call opens
// "kavo.log" in a folder of the program's own.
inline std::string log_text() {
    static TempDir dir("kavo-test-log");
    static const bool opened = [] {
        log::open_file(dir.path());
        return true;
    }();
    (void)opened;
    log::flush();
    return read_file(dir / "kavo.log");
}

// The keys of a JSON object in their written order.
inline std::vector<std::string> keys_of(const ordered_json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace kavo::test
