#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
