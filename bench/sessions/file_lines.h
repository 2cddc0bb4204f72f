#pragma once
// Streams the complete lines of a file with their byte offsets, holding one
// chunk and the line in progress in memory; a partial last line is left.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace kavo::bench {

template <class F>
bool for_each_line(const std::filesystem::path& path, F&& on_line) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    constexpr std::size_t chunk = 1 << 20;
    std::string buffer;
    std::uint64_t buffer_offset = 0;  // file offset of buffer[0]
    std::size_t start = 0;
    while (true) {
        // Keep the unfinished line, drop what was handed out.
        buffer.erase(0, start);
        buffer_offset += start;
        start = 0;
        std::size_t old = buffer.size();
        buffer.resize(old + chunk);
        std::size_t got = std::fread(buffer.data() + old, 1, chunk, file);
        buffer.resize(old + got);
        if (got == 0) break;
        std::size_t search = old;
        while (true) {
            const void* lf = std::memchr(buffer.data() + search, '\n', buffer.size() - search);
            if (!lf) break;
            std::size_t end = static_cast<const char*>(lf) - buffer.data() + 1;
            on_line(std::string_view(buffer.data() + start, end - start), buffer_offset + start);
            start = search = end;
        }
    }
    std::fclose(file);
    return true;
}

}  // namespace kavo::bench
