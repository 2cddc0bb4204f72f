#pragma once
// Answers to the app's own kavo:// requests.
#include <string>

#include <webkit2/webkit2.h>

namespace kavo::gtk_shell {

// Ends a request with a JSON answer. Main thread only.
void finish_with_json(WebKitURISchemeRequest* request, int status, std::string json_text);

}  // namespace kavo::gtk_shell
