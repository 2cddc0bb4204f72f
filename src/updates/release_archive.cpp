/*
 * Unpacks a gzip-compressed tar stream block by block and writes its single top-level AppImage to
 * a file. GzReader delivers exact byte counts and enforces the limit on the total unpacked size.
 * The main loop reads a header, checks it, resolves the entry's name and then consumes the content
 * with its padding, so that the next read starts on a header again. Names from metadata entries
 * are carried over to the entry that follows.
 */
#include "updates/release_archive.h"

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <zlib.h>

namespace kavo::updates {

namespace {

constexpr std::size_t BLOCK = 512;

// unique_ptr does not call its deleter for null, so a failed gzopen needs no special case.
struct GzCloser {
    void operator()(gzFile_s* f) const { gzclose(f); }
};

class GzReader {
public:
    GzReader(const std::filesystem::path& path, std::uint64_t limit) : file_(gzopen(path.c_str(), "rb")), limit_(limit) {}
    bool opened() const { return file_ != nullptr; }

    // Fills `out` exactly, or answers why it could not.
    std::optional<std::string> read(char* out, std::size_t n) {
        // Checked before reading, so no byte beyond the limit is unpacked; reaching the limit
        // exactly is allowed.
        if (total_ + n > limit_) return fmt::format("the archive unpacks to more than {} bytes", limit_);
        std::size_t got = 0;
        while (got < n) {
            // gzread may deliver fewer bytes than asked for, hence the loop.
            int r = gzread(file_.get(), out + got, static_cast<unsigned>(n - got));
            if (r < 0) {
                int code = 0;
                return fmt::format("the archive is damaged: {}", gzerror(file_.get(), &code));
            }
            if (r == 0) {
                // True only if not one byte of this read arrived, which the main loop uses to tell
                // an end between blocks from a cut inside one.
                clean_end_ = got == 0;
                return std::string("the archive ends early");
            }
            got += static_cast<std::size_t>(r);
        }
        total_ += n;
        return std::nullopt;
    }
    // False when the file is not gzip data (zlib then passes it through).
    bool compressed() { return gzdirect(file_.get()) == 0; }
    // The stream ended exactly where a read began.
    bool clean_end() const { return clean_end_; }

private:
    std::unique_ptr<gzFile_s, GzCloser> file_;
    std::uint64_t limit_;
    std::uint64_t total_ = 0;
    bool clean_end_ = false;
};

// A name that fills its whole field has no terminating zero; find then answers npos and the full
// length is kept.
std::string field(const char* block, std::size_t offset, std::size_t length) {
    std::string_view raw(block + offset, length);
    return std::string(raw.substr(0, raw.find('\0')));
}

// Leading spaces and zeros are skipped, and the first one after a digit ends the number: "0000644"
// followed by a zero byte gives 6*64 + 4*8 + 4 = 420. A field without digits reads as 0.
std::optional<std::uint64_t> octal(const char* block, std::size_t offset, std::size_t length) {
    std::uint64_t value = 0;
    bool digits = false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = block[offset + i];
        if (c == '\0' || c == ' ') {
            if (digits) break;
            continue;
        }
        // The bound keeps value * 8 plus a digit of up to 7 within 64 bits.
        if (c < '0' || c > '7' || value > (UINT64_MAX >> 3)) return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
        digits = true;
    }
    return value;
}

bool checksum_ok(const char* block) {
    auto stored = octal(block, 148, 8);
    if (!stored) return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < BLOCK; ++i) {
        // A tar checksum is computed as if its own 8 bytes were spaces. The bytes are summed as
        // unsigned, since a signed char would change the sum for names with non-ASCII bytes.
        sum += (i >= 148 && i < 156) ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(block[i]);
    }
    return sum == *stored;
}

bool all_zero(const char* block) {
    for (std::size_t i = 0; i < BLOCK; ++i) {
        if (block[i] != '\0') return false;
    }
    return true;
}

// "path=" from a pax extended header's records ("<len> path=<value>\n").
std::optional<std::string> pax_path(std::string_view records) {
    std::optional<std::string> path;
    while (!records.empty()) {
        auto space = records.find(' ');
        if (space == std::string_view::npos) break;
        std::size_t length = 0;
        for (char c : records.substr(0, space)) {
            if (c < '0' || c > '9') return path;
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        if (length <= space || length > records.size()) break;
        // The length counts the whole record, including its own digits, the space and the newline.
        // For "16 path=a/b.txt\n" the space is at 2, so 16 - 2 - 2 = 12 characters remain:
        // "path=a/b.txt". If several records hold a path, the last one wins.
        auto record = records.substr(space + 1, length - space - 2);  // without the newline
        if (record.substr(0, 5) == "path=") path = std::string(record.substr(5));
        records.remove_prefix(length);
    }
    return path;
}

// Why a name may not be unpacked, or none.
std::optional<std::string> unsafe_name(const std::string& name) {
    if (name.empty()) return std::string("an entry has no name");
    if (name.front() == '/') return fmt::format("the archive holds an absolute name: {}", name);
    std::string_view rest(name);
    while (!rest.empty()) {
        auto slash = rest.find('/');
        // Whole components are compared, so "a/../b" is refused while "a..b" passes.
        if (rest.substr(0, slash) == "..") return fmt::format("the archive holds a name with \"..\": {}", name);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return std::nullopt;
}

// The top-level file name, "./" prefixes dropped; empty when it lies in a folder.
std::string top_level(std::string name) {
    while (name.starts_with("./")) name.erase(0, 2);
    // "./App.AppImage" becomes "App.AppImage", while "bin/App.AppImage" gives an empty name and so
    // cannot match the wanted suffix.
    return name.find('/') == std::string::npos ? name : std::string();
}

}  // namespace

Expected<Unit, UpdateError> extract_app_image(const std::filesystem::path& archive, const std::filesystem::path& out,
                                              std::uint64_t max_entry, std::uint64_t max_unpacked) {
    GzReader in(archive, max_unpacked);
    if (!in.opened()) return unexpected(update_failed("could not open the downloaded archive"));
    std::ofstream target;
    bool found = false;
    std::optional<std::string> long_name;
    std::array<char, BLOCK> block{};
    std::array<char, 64 * 1024> buffer{};

    for (bool first = true;; first = false) {
        auto problem = in.read(block.data(), BLOCK);
        // Tested before the read's own problem, so that a short file that is not gzip gets this
        // message instead of "ends early".
        if (first && !in.compressed()) return unexpected(update_failed("the download is not a gzip-compressed archive"));
        if (problem) {
            // A stream that simply stops at an entry boundary is accepted as
            // the end only once something was found; tar writes zero blocks.
            if (in.clean_end() && found && !long_name) break;
            return unexpected(update_failed(*problem));
        }
        if (all_zero(block.data())) break;
        if (!checksum_ok(block.data())) return unexpected(update_failed("the archive is damaged: a bad header"));
        auto size = octal(block.data(), 124, 12);
        if (!size) return unexpected(update_failed("the archive is damaged: a bad entry size"));
        const char type = block[156];
        // Content is stored in whole blocks: a size of 1000 gives (1000 + 511) / 512 = 2 blocks,
        // or 1024 bytes, and a size of 0 gives none.
        const std::uint64_t padded = (*size + BLOCK - 1) / BLOCK * BLOCK;

        // Metadata entries that name the following entry.
        if (type == 'L' || type == 'x') {
            // Bounds the allocation below, which takes its size from the archive.
            if (*size > 64 * 1024) return unexpected(update_failed("the archive holds an oversized name"));
            std::string data(padded, '\0');
            if (auto problem = in.read(data.data(), padded)) return unexpected(update_failed(*problem));
            // The padding had to be read to stay aligned with the blocks, but it is not part of
            // the name or the records.
            data.resize(*size);
            if (type == 'L') {
                long_name = std::string(data.c_str());
            } else if (auto path = pax_path(data)) {
                long_name = *path;
            }
            continue;
        }

        std::string name;
        if (long_name) {
            name = std::move(*long_name);
            // The long name applies to one entry only; left set, it would rename every later one.
            long_name.reset();
        } else {
            std::string prefix = field(block.data(), 345, 155);
            std::string base = field(block.data(), 0, 100);
            name = std::memcmp(block.data() + 257, "ustar", 5) == 0 && !prefix.empty() ? prefix + "/" + base : base;
        }
        // Runs before the type is looked at, so folders and other skipped entries must have
        // acceptable names too.
        if (auto problem = unsafe_name(name)) return unexpected(update_failed(*problem));

        // '0' and the older zero byte mark plain files, and '7' a contiguous file, which is read
        // the same way.
        const bool regular = type == '0' || type == '\0' || type == '7';
        const bool skippable = type == '5' || type == 'g';
        if (!regular && !skippable) {
            if (type == '1' || type == '2' || type == 'K') {
                return unexpected(update_failed(fmt::format("the archive holds a link: {}", name)));
            }
            return unexpected(update_failed(fmt::format("the archive holds an entry that is not a file: {}", name)));
        }

        const bool wanted = regular && top_level(name).ends_with(".AppImage");
        if (wanted) {
            if (found) return unexpected(update_failed("the archive holds more than one AppImage"));
            if (*size > max_entry) {
                return unexpected(update_failed(fmt::format("the AppImage is larger than {} bytes", max_entry)));
            }
            found = true;
            // Opened only after the duplicate and size checks, so a refused entry does not
            // truncate the output.
            target.open(out, std::ios::binary | std::ios::trunc);
            if (!target) return unexpected(update_failed(fmt::format("could not write {}", out.string())));
        }
        std::uint64_t left = padded;
        std::uint64_t content = *size;
        // Unwanted content is read as well, which moves the stream forward and counts towards the
        // limit. For a size of 70000, padded to 70144, the passes read 65536 and 4608 bytes, and a
        // wanted file keeps 65536 and 4464 of them.
        while (left > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            if (auto problem = in.read(buffer.data(), n)) return unexpected(update_failed(*problem));
            if (wanted) {
                const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(content, n));
                target.write(buffer.data(), static_cast<std::streamsize>(keep));
                content -= keep;
            }
            left -= n;
        }
        if (wanted) {
            // Flushing pushes buffered bytes out before the check, so that a late write error,
            // such as a full disk, is reported here.
            target.flush();
            if (!target) return unexpected(update_failed(fmt::format("could not write {}", out.string())));
            target.close();
        }
    }
    if (!found) return unexpected(update_failed("the archive holds no AppImage"));
    return Unit{};
}

}  // namespace kavo::updates
