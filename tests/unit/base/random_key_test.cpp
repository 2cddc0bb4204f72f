/*
 * Checks that random_key collects bytes from a source until it has enough and gives them as
 * lowercase hex, or the reason why it cannot. The sources here have the signature of getrandom and
 * count their calls.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "base/random_key.h"

namespace kavo {
namespace {

// The sources are plain functions without state of their own, so they share this; set it to 0
// before each use.
int calls = 0;

ssize_t interrupted_then_one_byte_at_a_time(void* buffer, std::size_t, unsigned int) {
    if (calls++ == 0) {
        errno = EINTR;
        return -1;
    }
    std::memset(buffer, 0xab, 1);
    return 1;
}

ssize_t never_any(void*, std::size_t, unsigned int) {
    ++calls;
    errno = ENOSYS;
    return -1;
}

ssize_t nothing_left(void*, std::size_t, unsigned int) {
    ++calls;
    return 0;
}

TEST(RandomKey, TakesWhatComesAndGivesTheReasonWhenNothingCan) {
    calls = 0;
    auto key_of_three = random_key(3, interrupted_then_one_byte_at_a_time);
    ASSERT_TRUE(key_of_three);
    EXPECT_EQ(*key_of_three, "ababab");
    // One interrupted call and three calls of one byte each make 4.
    EXPECT_EQ(calls, 4);

    calls = 0;
    auto refused = random_key(32, never_any);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), std::string("the system gives no random bytes: ") + std::strerror(ENOSYS));
    EXPECT_EQ(calls, 1);

    calls = 0;
    // A return of 0 has to count as failure, or asking again would never end.
    EXPECT_FALSE(random_key(32, nothing_left));
    EXPECT_EQ(calls, 1);

    auto key = random_key(32);
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(key->size(), 64u);
    EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace kavo
