// The agents in the sidebar's tabs, in order, with their short labels.
// Product names are the same in every interface language.
import type { AgentId } from "../backend/types";

export const AGENT_TABS: ReadonlyArray<{ id: AgentId; label: string }> = [
  { id: "claude-code", label: "Claude" },
  { id: "codex", label: "Codex" },
];
