/*
 * Puts a chosen kind of obstacle at a path where a program expects its own file, and gives each
 * kind a readable name for test messages. Filesystem calls throw on their own errors, while mkfifo
 * reports by return value and is turned into an exception here.
 */
#include "support/planted.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace kavo::test {

namespace fs = std::filesystem;

const char* name_of(Planted kind) {
    switch (kind) {
        case Planted::nothing: return "nothing";
        case Planted::fifo: return "a FIFO";
        case Planted::link_to_dev_zero: return "a link to /dev/zero";
        case Planted::link_to_regular_file: return "a link to a regular file";
        case Planted::dangling_link: return "a dangling link";
        case Planted::folder: return "a folder";
        case Planted::oversized_file: return "an oversized file";
    }
    // Reached just for a value outside the enumeration.
    return "?";
}

void plant(Planted kind, const fs::path& path, const std::string& content, std::uint64_t cap) {
    fs::create_directories(path.parent_path());
    auto fail = [&](const char* what) { throw std::runtime_error(std::string(what) + " " + path.string()); };
    switch (kind) {
        case Planted::nothing:
            break;
        case Planted::fifo:
            if (::mkfifo(path.c_str(), 0600) != 0) fail("mkfifo");
            break;
        case Planted::link_to_dev_zero:
            fs::create_symlink("/dev/zero", path);
            break;
        case Planted::link_to_regular_file: {
            // For "config.json" the target is "linked-config.json.target" in the same folder, so
            // the content is reachable through the link.
            fs::path target = path.parent_path() / ("linked-" + path.filename().string() + ".target");
            write_file(target, content);
            fs::create_symlink(target, path);
            break;
        }
        case Planted::dangling_link:
            fs::create_symlink(path.parent_path() / "nowhere", path);
            break;
        case Planted::folder:
            fs::create_directories(path);
            break;
        case Planted::oversized_file: {
            std::string text = content;
            // With a cap of 10 and 4 bytes of content, 7 spaces are added, giving 11. Content
            // already above the cap stays as it is.
            if (text.size() <= cap) text.append(cap + 1 - text.size(), ' ');
            write_file(path, text);
            break;
        }
    }
}

}  // namespace kavo::test
