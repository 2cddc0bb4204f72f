// The user's own prompts, as the navigator lists them.
import type { ConversationMessage } from "../stores/conversation/types";

export interface Prompt {
  id: string;
  label: string;
  // The language the label is written in.
  side: "native" | "ai";
}

// The first non-blank line of the user's words (or of the AI-language text
// while those are unknown), without Markdown marks.
export function promptLabel(message: Pick<ConversationMessage, "original" | "translation">): string {
  const text = message.original !== "" ? message.original : message.translation;
  const line = text.split(/\r\n|\n|\r/).find((l) => l.trim() !== "") ?? "";
  return line.replace(/[`*#>]/g, "").trim();
}

export function promptsOf(groups: ConversationMessage[][]): Prompt[] {
  const prompts: Prompt[] = [];
  for (const group of groups) {
    const first = group[0];
    if (first && first.role === "me" && first.extra == null) prompts.push({ id: first.id, label: promptLabel(first), side: first.original !== "" ? "native" : "ai" });
  }
  return prompts;
}

export const NAVIGATOR_MIN = 2;
export const NAVIGATOR_MARKS = 24;

// The prompts whose marks are drawn: up to 24 around the active one, clamped
// at both ends. `end` is exclusive.
export function markWindow(activeIndex: number, count: number): { start: number; end: number } {
  const i = activeIndex < 0 ? 0 : activeIndex;
  const start = Math.max(0, Math.min(i - NAVIGATOR_MARKS / 2, count - NAVIGATOR_MARKS));
  return { start, end: Math.min(count, start + NAVIGATOR_MARKS) };
}
