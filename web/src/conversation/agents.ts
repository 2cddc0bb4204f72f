// Display names of the agents and the name of the key that sends a message.
import type { AgentId } from "../backend/types";

const NAMES: Record<AgentId, string> = { "claude-code": "Claude Code", codex: "Codex" };

// "AI" stands in where no session is shown.
export function agentName(agent: AgentId | null | undefined): string {
  return agent ? NAMES[agent] : "AI";
}

export function returnKeyName(platform: string): string {
  return platform === "macos" ? "Return" : "Enter";
}
