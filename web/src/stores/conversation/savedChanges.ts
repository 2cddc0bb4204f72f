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
  // `same`: copies of sent messages that save the same, so that the next
  // save compares them by identity again.
  | { kind: "changes"; messages: ConversationMessage[]; removed: string[]; order: string[] | null; same: ConversationMessage[] };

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
      (a.language ?? null) === (b.language ?? null) &&
      sameExtra(a.extra, b.extra))
  );
}

// What to send for the messages to keep: the whole conversation when the
// program holds none of it from this page; else only what changed since the
// last save, the ids taken out, and the order when it is not the one the
// program makes (the previous order without what was taken out, then the
// new messages). One pass over a long conversation, allocating only for what
// changed: a save follows every reply.
export function changesToSave(sent: SentConversation | null, id: string, kept: ConversationMessage[]): SaveKind {
  if (!sent || sent.id !== id) return { kind: "whole" };
  const messages: ConversationMessage[] = [];
  const same: ConversationMessage[] = [];
  // The sent messages met so far, and whether a new one came before one of
  // them: the order is the sent one, then the new ones, while neither happens.
  let found = 0;
  let freshSeen = false;
  let inOrder = true;
  for (const m of kept) {
    const before = sent.byId.get(m.id);
    if (!before) {
      messages.push(m);
      freshSeen = true;
      continue;
    }
    if (freshSeen || sent.order[found] !== m.id) inOrder = false;
    found += 1;
    if (before !== m) (savesTheSame(before, m) ? same : messages).push(m);
  }
  let removed: string[] = [];
  if (found < sent.order.length) {
    const keptIds = new Set(kept.map((m) => m.id));
    removed = sent.order.filter((m) => !keptIds.has(m));
    const made = [...sent.order.filter((m) => keptIds.has(m)), ...kept.filter((m) => !sent.byId.has(m.id)).map((m) => m.id)];
    inOrder = made.length === kept.length && made.every((m, k) => m === kept[k].id);
  }
  return { kind: "changes", messages, removed, order: inOrder ? null : kept.map((m) => m.id), same };
}

// What the program holds after `save` was sent: `sent` brought up to date in
// place when the order only grew, else made anew from the kept messages.
export function afterSave(sent: SentConversation | null, id: string, kept: ConversationMessage[], save: SaveKind): SentConversation {
  if (!sent || save.kind === "whole" || save.removed.length > 0 || save.order) return sentConversation(id, kept);
  for (const m of save.messages) {
    if (!sent.byId.has(m.id)) sent.order.push(m.id);
    sent.byId.set(m.id, m);
  }
  for (const m of save.same) sent.byId.set(m.id, m);
  return sent;
}
