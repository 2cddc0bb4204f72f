/*
 * Passes a write on to write_through_temp and turns an error code it returns into the system's
 * text.
 */
#include "base/replace_file.h"

#include <system_error>

#include "base/atomic_write.h"

namespace kavo {

std::string system_error_text(int error_number) { return std::generic_category().message(error_number); }

Expected<Unit, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    // Only the code's number is kept, and it is read as an errno value.
    if (auto error = write_through_temp(target, bytes, mode)) return unexpected(system_error_text(error.value()));
    return Unit{};
}

}  // namespace kavo
