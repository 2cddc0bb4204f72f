#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "web_extension/message_file.h"

namespace kavo::web_extension {
namespace {

TEST(MessageFile, ReadsBackItsPiecesInOrderAndCannotChange) {
    const std::string large(3 * MESSAGE_FILE_BYTES + 7, 'x');
    auto file = MessageFile::write({R"({"kind":)", "", large, "}"});
    ASSERT_TRUE(file);
    auto mapped = MappedMessage::map(file->descriptor());
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->text(), R"({"kind":)" + large + "}");
    // Sealed: neither its bytes nor its size can change under the reader.
    EXPECT_LT(::write(file->descriptor(), "y", 1), 0);
    EXPECT_NE(ftruncate(file->descriptor(), 1), 0);
}

TEST(MessageFile, AnEmptyMessageMapsAsEmpty) {
    auto file = MessageFile::write({});
    ASSERT_TRUE(file);
    auto mapped = MappedMessage::map(file->descriptor());
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->text(), "");
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A JSON message goes as ASCII text and a NUL after it: the web process hands
// that text to the engine's JSON reader where it lies.
TEST(MessageFile, AJsonMessageGoesAsAsciiTextAndANul) {
    // Characters of one to four bytes, across the places where a long piece
    // is escaped a part at a time.
    std::string long_text;
    while (long_text.size() < 16 * 64 * 1024) long_text += "ab\xEC\x95\x88\xF0\x9F\x99\x82" "c\xC3\xA9\xE2\x80\xA8";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"ASCII", {R"({"kind":"answer","value":)", R"("x \"y\" \\ \n")", "}"}},
        {"beyond ASCII", {R"({"kind":"event","payload":)", "[\"\xEC\x95\x88\xEB\x85\x95 caf\xC3\xA9 \xF0\x9F\x99\x82\"]", "}"}},
        {"a long piece", {R"({"value":")", long_text, R"("})"}},
        {"a piece of nothing", {R"({"value":)", "", "1}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = MessageFile::write_json({c.pieces[0], c.pieces[1], c.pieces[2]});
        ASSERT_TRUE(file);
        auto mapped = MappedMessage::map(file->descriptor());
        ASSERT_TRUE(mapped);
        std::string_view text = mapped->text();
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\0');
        text.remove_suffix(1);
        EXPECT_TRUE(is_ascii(text));
        EXPECT_EQ(text.find('\0'), std::string_view::npos);
        EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(c.pieces[0] + c.pieces[1] + c.pieces[2]));
    }
}

TEST(MessageFile, AJsonMessageThatIsNotUtf8GoesAsItIs) {
    // Not one piece escaped: the web process makes what it can of the whole.
    const std::string pieces[] = {"[\"caf\xC3\xA9\",", "\"\xFF\"", "]"};
    auto file = MessageFile::write_json({pieces[0], pieces[1], pieces[2]});
    ASSERT_TRUE(file);
    auto mapped = MappedMessage::map(file->descriptor());
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->text(), pieces[0] + pieces[1] + pieces[2] + std::string(1, '\0'));
}

TEST(MessageFile, AFileThatCouldStillChangeIsNotMapped) {
    const int unsealed = memfd_create("unsealed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_GE(unsealed, 0);
    ASSERT_EQ(::write(unsealed, "{}", 2), 2);
    EXPECT_FALSE(MappedMessage::map(unsealed));
    // Sealed against writes only, it could still shrink while mapped.
    ASSERT_EQ(fcntl(unsealed, F_ADD_SEALS, F_SEAL_WRITE), 0);
    EXPECT_FALSE(MappedMessage::map(unsealed));
    ::close(unsealed);
    EXPECT_FALSE(MappedMessage::map(-1));
}

}  // namespace
}  // namespace kavo::web_extension
