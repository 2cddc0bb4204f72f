// Where a record file is split for reading in parts: each part starts a
// line, near its share of the file, and a line that runs on too long joins
// the shares it covers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sessions/line_parts.h"
#include "support/temp_dir.h"

namespace kavo::sessions {
namespace {

TEST(PartStarts, LineStartsNearEachShare) {
    struct Case {
        std::string name;
        std::string bytes;
        std::size_t parts;
        std::uint64_t search_limit;
        std::vector<std::uint64_t> starts;
    };
    const std::vector<Case> cases = {
        {"shares on line starts", "aaa\nbbb\nccc\nddd\n", 4, 100, {0, 4, 8, 12}},
        {"two parts", "aaa\nbbb\nccc\nddd\n", 2, 100, {0, 8}},
        {"a share within a line starts at the next", "aaaaa\nbbbbbbb\nc\n", 2, 100, {0, 14}},
        {"a long line covers three shares", "a\nbbbbbbbbbbbbbb\nc\n", 4, 100, {0, 17}},
        {"a line longer than the search joins its share", "a\nbbbbbbbbbbbbbb\nc\n", 4, 4, {0}},
        {"a line feed at the search's last byte", "a\nbbbbb\nc\n", 2, 4, {0, 8}},
        {"a line feed just past the search", "a\nbbbbb\nc\n", 2, 3, {0}},
        {"the last line unfinished", "aaaa\nbbbbbbbb", 2, 100, {0}},
        {"no part begins at the end", "aaaaaa\n", 2, 100, {0}},
        {"one part", "aaa\nbbb\n", 1, 100, {0}},
        {"an empty file", "", 4, 100, {0}},
    };
    test::TempDir dir{"kavo-parts"};
    for (const Case& c : cases) {
        auto path = dir.path() / "records.jsonl";
        test::write_file(path, c.bytes);
        auto file = RecordFile::open(path);
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(part_starts(*file, c.bytes.size(), c.parts, c.search_limit), c.starts) << c.name;
    }
}

// A part begins where the reader of the part before stops: the reader from
// a start gives the same lines, at the same offsets, as the whole file's.
TEST(PartStarts, AReaderFromAStartGivesTheFilesLaterLines) {
    test::TempDir dir{"kavo-parts"};
    std::string bytes;
    for (int i = 0; i < 40; ++i) bytes += std::string(static_cast<std::size_t>(1 + i * 97 % 300), 'a' + i % 26) + "\n";
    bytes += "unfinished";
    auto path = dir.path() / "records.jsonl";
    test::write_file(path, bytes);
    auto file = RecordFile::open(path);
    ASSERT_TRUE(file);
    auto lines_of = [&](std::uint64_t start, std::uint64_t length) {
        std::vector<std::pair<std::uint64_t, std::string>> lines;
        LineReader reader(*file, length, start);
        LineReader::Line line;
        while (reader.next(line, 1 << 20) == LineReader::Status::line)
            lines.emplace_back(line.offset, std::string(line.bytes));
        return std::make_pair(lines, reader.offset());
    };
    auto whole = lines_of(0, UINT64_MAX);
    std::vector<std::uint64_t> starts = part_starts(*file, bytes.size(), 4, 1 << 20);
    ASSERT_EQ(starts.size(), 4u);
    std::vector<std::pair<std::uint64_t, std::string>> joined;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        bool last = i + 1 == starts.size();
        auto [lines, end] = lines_of(starts[i], last ? UINT64_MAX : starts[i + 1] - starts[i]);
        EXPECT_EQ(end, last ? whole.second : starts[i + 1]);
        joined.insert(joined.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(joined, whole.first);
}

}  // namespace
}  // namespace kavo::sessions
