#pragma once
// A secret of random bytes, written as lower-case hexadecimal.
#include <cstddef>
#include <string>

#include <sys/types.h>

#include "base/expected.h"

namespace kavo {

// Fills `buffer` as getrandom(2) does: the count given, or -1 with errno.
using RandomSource = ssize_t (*)(void* buffer, std::size_t length, unsigned int flags);

// `bytes` random bytes from `source` as hexadecimal; the reason, when the
// system gives none, instead of waiting for bytes that never come.
Expected<std::string, std::string> random_key(std::size_t bytes, RandomSource source);
Expected<std::string, std::string> random_key(std::size_t bytes);

}  // namespace kavo
