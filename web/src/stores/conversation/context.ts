import type { ContextTurn, Role } from "../../backend/types";
import { CONTEXT_CHARS, CONTEXT_TURNS } from "./constants";
import type { ConversationMessage } from "./types";

// The earlier turns sent with a translation, always in the language the
// request translates into.
export function buildContext(messages: ConversationMessage[], position: number, role: Role): ContextTurn[] {
  const earlier = messages.slice(Math.max(0, position - CONTEXT_TURNS), Math.max(0, position));
  const turns: ContextTurn[] = [];
  for (const m of earlier) {
    if (m.translation === "" || m.working || m.extra != null) continue;
    const text = (m.role === role ? m.translation : m.original).slice(0, CONTEXT_CHARS);
    if (text === "") continue;
    turns.push({ speaker: m.role === "me" ? "user" : "assistant", text });
  }
  return turns;
}
