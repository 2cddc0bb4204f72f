// What the sidebar lists for the shown agent and the search text.
import type { AgentId, ConversationSummary, ListedSession } from "../backend/types";
import { agentConversations, filterConversations, groupByProject, type ProjectGroup } from "../stores/conversation/queries";

export interface SidebarList {
  groups: ProjectGroup[];
  // Why nothing is listed: the agent has no conversations, or none matches.
  empty: "none" | "noMatch" | null;
}

export function sidebarList(listed: ListedSession[], recents: ConversationSummary[], agent: AgentId, query: string): SidebarList {
  const all = agentConversations(listed, recents, agent);
  const groups = groupByProject(filterConversations(all, query));
  return { groups, empty: all.length === 0 ? "none" : groups.length === 0 ? "noMatch" : null };
}

// Listed sessions stay while their records exist; only saved conversations
// whose session is not listed can be deleted.
export function canDelete(id: string, listed: ListedSession[]): boolean {
  return !listed.some((l) => l.conversationId === id);
}
