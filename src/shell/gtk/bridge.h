#pragma once
// The page's calls into the program: JSON invocations through the "kavo"
// script message handler, raw bytes through POST kavo://localhost/_ipc/<name>.
#include <string>

#include <webkit2/webkit2.h>

#include "commands/invocation.h"

namespace kavo::shell {

class GtkDesktop;

void connect_bridge(GtkDesktop* desktop, WebKitUserContentManager* content);
void dispatch_raw(GtkDesktop* desktop, WebKitURISchemeRequest* request, const std::string& name, RawBody body);

}  // namespace kavo::shell
