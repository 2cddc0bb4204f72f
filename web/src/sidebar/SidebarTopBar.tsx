// The sidebar's top row: hide the list, and whose sessions to show.
import { PanelLeftClose } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import type { AgentId } from "../backend/types";
import { useConversationStore } from "../stores/conversation/store";
import { useTexts } from "../texts/useTexts";
import { IconButton, Tabs, TabsList, TabsTrigger } from "../ui";
import { AGENT_TABS } from "./agents";
import { toggleSidebar } from "./sidebarState";

export function SidebarTopBar() {
  const t = useTexts();
  const { agent, showAgent } = useConversationStore(useShallow((s) => ({ agent: s.agent, showAgent: s.showAgent })));
  return (
    <div className="flex h-12 shrink-0 items-center gap-1 px-2">
      <IconButton label={t.sidebarHide} icon={<PanelLeftClose />} onClick={toggleSidebar} />
      <Tabs value={agent} onValueChange={(value) => void showAgent(value as AgentId)} className="min-w-0 flex-1">
        <TabsList aria-label={t.whichAgent} className="border-b-0">
          {AGENT_TABS.map((tab) => (
            <TabsTrigger key={tab.id} value={tab.id} className="px-2 py-1.5">
              {tab.label}
            </TabsTrigger>
          ))}
        </TabsList>
      </Tabs>
    </div>
  );
}
