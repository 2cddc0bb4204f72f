// The sidebar: agent tabs, a new session, search, the conversations by
// project, and the account at its foot.
import { useState } from "react";
import { ConversationList } from "./ConversationList";
import { AccountMenu } from "./AccountMenu";
import { NewSessionButton } from "./NewSessionButton";
import { SearchField } from "./SearchField";
import { SidebarTopBar } from "./SidebarTopBar";

export function Sidebar() {
  const [query, setQuery] = useState("");
  return (
    <nav data-sidebar className="flex h-full flex-col">
      <SidebarTopBar />
      <div className="flex flex-col gap-2 pb-2">
        <NewSessionButton />
        <SearchField value={query} onChange={setQuery} />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <ConversationList query={query} />
      </div>
      <AccountMenu />
    </nav>
  );
}
