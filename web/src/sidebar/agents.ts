// The agents in the sidebar's tabs, in order, and their display names.
// Product names are the same in every interface language.
import type { AgentId } from "../backend/types";

export const AGENT_TABS: ReadonlyArray<{ id: AgentId; label: string }> = [
  { id: "claude-code", label: "Claude" },
  { id: "codex", label: "Codex" },
];

const DISPLAY_NAMES: Record<AgentId, string> = { "claude-code": "Claude Code", codex: "Codex" };

export function agentDisplayName(agent: AgentId): string {
  return DISPLAY_NAMES[agent];
}
