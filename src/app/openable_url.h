#pragma once
// Which addresses the app hands to the desktop's default handler: web pages
// (http, https) and e-mail (mailto), judged here rather than by the page.
#include <string>
#include <string_view>

#include "commands/command_error.h"
#include "base/expected.h"

namespace kavo::app {

// The refusal's code; its detail names the scheme (none when the text has none).
inline constexpr const char* URL_REFUSED = "url_refused";

// The address to open, its scheme in lower case, or the refusal.
Expected<std::string, commands::CommandError> openable_url(std::string_view text);

}  // namespace kavo::app
