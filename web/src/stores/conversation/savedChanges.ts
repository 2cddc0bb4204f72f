import type { ConversationMessage } from "./types";

// What the program holds of a conversation after the last save sent: its
// messages in order, each as the message object that was sent.
export interface SentConversation {
  id: string;
  order: string[];
  byId: Map<string, ConversationMessage>;
}

export type SaveKind =
  | { kind: "whole" }
  | { kind: "changes"; messages: ConversationMessage[]; removed: string[]; order: string[] | null };

export function sentConversation(id: string, kept: ConversationMessage[]): SentConversation {
  return { id, order: kept.map((m) => m.id), byId: new Map(kept.map((m) => [m.id, m])) };
}

function sameExtra(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a == null || b == null) return a == null && b == null;
  return JSON.stringify(a) === JSON.stringify(b);
}

// Whether two messages save the same (the pictures are not saved).
export function savesTheSame(a: ConversationMessage, b: ConversationMessage): boolean {
  return (
    a === b ||
    (a.id === b.id &&
      a.role === b.role &&
      a.original === b.original &&
      a.translation === b.translation &&
      a.date === b.date &&
      (a.source ?? null) === (b.source ?? null) &&
      sameExtra(a.extra, b.extra))
  );
}

// What to send for the messages to keep: the whole conversation when the
// program holds none of it from this page; else only what changed since the
// last save, the ids taken out, and the order when it is not the one the
// program makes (the previous order without what was taken out, then the
// new messages).
export function changesToSave(sent: SentConversation | null, id: string, kept: ConversationMessage[]): SaveKind {
  if (!sent || sent.id !== id) return { kind: "whole" };
  const messages: ConversationMessage[] = [];
  const fresh: string[] = [];
  for (const m of kept) {
    const before = sent.byId.get(m.id);
    if (!before) {
      messages.push(m);
      fresh.push(m.id);
    } else if (!savesTheSame(before, m)) {
      messages.push(m);
    }
  }
  const keptIds = new Set(kept.map((m) => m.id));
  const removed = sent.order.filter((m) => !keptIds.has(m));
  const made = [...sent.order.filter((m) => keptIds.has(m)), ...fresh];
  const same = made.length === kept.length && made.every((m, k) => m === kept[k].id);
  return { kind: "changes", messages, removed, order: same ? null : kept.map((m) => m.id) };
}
