// The session conversations the window last moved away from, as they were
// shown. Going back to one (the agent's tab back, a click back) draws it at
// once, while its session is read again and merged in: no saved file to
// load and no whole merge before the first paint.
import type { Session, Standing } from "../../backend/types";
import type { SentConversation } from "./savedChanges";
import type { ConversationMessage } from "./types";

// How many are kept, and how much text they may hold together: what they
// hold stays in the window's memory after the user moved on, so a long
// conversation is not kept.
export const LEFT_KEPT = 3;
export const LEFT_KEPT_CHARACTERS = 4_000_000;

export interface LeftConversation {
  id: string;
  session: Session;
  messages: ConversationMessage[];
  standing: Standing | null;
  active: number;
  // Session messages whose translation was stopped when the window moved:
  // they are read again from the session, to be translated again.
  halted: ReadonlySet<string>;
  // What the program held of it then, as the page had saved it.
  saved: SentConversation | null;
}

export interface LeftConversations {
  keep(left: LeftConversation): void;
  // The kept conversation of `id`, handed over once.
  take(id: string): LeftConversation | null;
  // One of them, or all.
  forget(id?: string): void;
}

export function textSize(messages: ConversationMessage[]): number {
  let size = 0;
  for (const m of messages) {
    size += m.original.length + m.translation.length;
    if (m.extra?.kind === "step") size += m.extra.detail?.length ?? 0;
  }
  return size;
}

export function createLeftConversations(count = LEFT_KEPT, characters = LEFT_KEPT_CHARACTERS): LeftConversations {
  // The last left first.
  let kept: { left: LeftConversation; size: number }[] = [];
  return {
    keep(left) {
      const size = textSize(left.messages);
      const others = kept.filter((k) => k.left.id !== left.id);
      if (size > characters) {
        kept = others;
        return;
      }
      kept = [{ left, size }];
      let total = size;
      for (const k of others) {
        if (kept.length === count || total + k.size > characters) break;
        kept.push(k);
        total += k.size;
      }
    },
    take(id) {
      const found = kept.find((k) => k.left.id === id);
      if (!found) return null;
      kept = kept.filter((k) => k !== found);
      return found.left;
    },
    forget(id) {
      kept = id === undefined ? [] : kept.filter((k) => k.left.id !== id);
    },
  };
}
