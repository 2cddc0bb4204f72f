#include "updates/update_error.h"

namespace kavo::updates {

CommandError command_error_from_update(const UpdateError& error) {
    switch (error.kind) {
        case UpdateError::Kind::network:
        case UpdateError::Kind::download_status:
            return command_error("update_network", error.text);
        case UpdateError::Kind::signature:
            return command_error("update_signature", error.text);
        case UpdateError::Kind::failed:
            break;
    }
    return command_error("update_failed", error.text);
}

}  // namespace kavo::updates
