import type { Standing } from "../../backend/types";
import { ASKING_DELAY, ASKING_LIMIT, RUNNING_LIMIT, WORKING_LIMIT } from "./constants";

export type AgentState = "waiting" | "asking" | "working" | "idle";

export function deriveAgentState(standing: Standing | null | undefined, waiting: boolean, active: number, now: number): AgentState {
  if (waiting) return "waiting";
  if (!standing || !standing.working) return "idle";
  const quiet = now - active;
  if (standing.asking && quiet >= ASKING_DELAY) return quiet > ASKING_LIMIT ? "idle" : "asking";
  const limit = standing.running > 0 ? RUNNING_LIMIT : WORKING_LIMIT;
  return quiet > limit ? "idle" : "working";
}
