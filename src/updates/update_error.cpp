/*
 * Folds the four error kinds into three command codes: a download answered with a bad status reads
 * as a network problem, and the text still tells the two apart.
 */
#include "updates/update_error.h"

namespace kavo::updates {

commands::CommandError command_error_from_update(const UpdateError& error) {
    switch (error.kind) {
        case UpdateError::Kind::network:
        case UpdateError::Kind::download_status:
            return commands::command_error("update_network", error.text);
        case UpdateError::Kind::signature:
            return commands::command_error("update_signature", error.text);
        case UpdateError::Kind::failed:
            break;
    }
    return commands::command_error("update_failed", error.text);
}

}  // namespace kavo::updates
