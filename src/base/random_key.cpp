/*
 * Draws the requested bytes from a source, over as many calls as it takes, and writes each as two
 * hex digits, or returns the reason when the source fails.
 */
#include "base/random_key.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/random.h>

#include <fmt/format.h>

namespace kavo {

Expected<std::string, std::string> random_key(std::size_t bytes, RandomSource source) {
    std::vector<unsigned char> drawn(bytes);
    std::size_t got = 0;
    while (got < bytes) {
        ssize_t n = source(drawn.data() + got, bytes - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;  // a signal came first; the bytes are still there to take
        } else {
            // A return of 0 sets no errno, so EIO stands in for it.
            const int error = n < 0 ? errno : EIO;
            return unexpected(fmt::format("the system gives no random bytes: {}", std::strerror(error)));
        }
    }
    std::string key;
    key.reserve(bytes * 2);
    // Padding to two digits keeps the length at bytes * 2: the byte 10 becomes "0a".
    for (unsigned char b : drawn) key += fmt::format("{:02x}", b);
    return key;
}

Expected<std::string, std::string> random_key(std::size_t bytes) { return random_key(bytes, ::getrandom); }

}  // namespace kavo
