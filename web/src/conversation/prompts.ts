// The user's own prompts, as the navigator lists them.
import type { ConversationMessage } from "../stores/conversation/types";

export interface Prompt {
  id: string;
  label: string;
  // The language the label is written in.
  side: "native" | "ai";
}

// A label is one line of the panel: longer ones are cut there anyway.
export const LABEL_CHARS = 200;

// The first non-blank line of the user's words (or of the AI-language text
// while those are unknown), without Markdown marks, at most LABEL_CHARS long.
// Only the beginning of the text is read: a prompt may be a pasted log of
// megabytes, and the labels are made anew at every change.
export function promptLabel(message: Pick<ConversationMessage, "original" | "translation">): string {
  const text = message.original !== "" ? message.original : message.translation;
  const firstWord = /\S/g;
  if (!firstWord.exec(text)) return "";
  const start = firstWord.lastIndex - 1;
  const line = text.slice(start, start + 2 * LABEL_CHARS).split(/\r\n|\n|\r/, 1)[0];
  return line.replace(/[`*#>]/g, "").trim().slice(0, LABEL_CHARS);
}

// The prompt of each message already listed: messages are replaced, never
// changed in place, and the prompts are listed anew at every change.
const listed = new WeakMap<ConversationMessage, Prompt>();

export function promptsOf(groups: ConversationMessage[][]): Prompt[] {
  const prompts: Prompt[] = [];
  for (const group of groups) {
    const first = group[0];
    if (!first || first.role !== "me" || first.extra != null) continue;
    let prompt = listed.get(first);
    if (!prompt) {
      prompt = { id: first.id, label: promptLabel(first), side: first.original !== "" ? "native" : "ai" };
      listed.set(first, prompt);
    }
    prompts.push(prompt);
  }
  return prompts;
}

// The same prompts, each the very one listed before.
export function samePrompts(a: Prompt[], b: Prompt[]): boolean {
  return a === b || (a.length === b.length && a.every((p, i) => p === b[i]));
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
