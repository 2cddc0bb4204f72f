// The names of a task list's items, in the language they can be read in.
import { parseNumberedList } from "../stores/conversation/numberedList";
import type { ConversationMessage } from "../stores/conversation/types";

export interface TaskNames {
  names: string[];
  // Which side they come from: the user's language or the AI's.
  side: "native" | "ai";
}

export function taskNames(list: ConversationMessage, count: number): TaskNames {
  const translated = list.translation !== "" && list.translation !== list.original;
  if (translated) {
    const parsed = parseNumberedList(list.translation, count);
    if (parsed) return { names: parsed.options, side: "native" };
  }
  const parsed = parseNumberedList(list.original, count);
  if (parsed) return { names: parsed.options, side: "ai" };
  return { names: list.original.split(/\r\n|\n|\r/), side: "ai" };
}

// The name of the first item in progress, if it has one.
export function currentTaskName(list: ConversationMessage, states: string[]): string | null {
  const index = states.indexOf("in_progress");
  if (index < 0) return null;
  const name = taskNames(list, states.length).names[index];
  return name ? name : null;
}
