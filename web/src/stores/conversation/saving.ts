import type { Conversation, ConversationSummary, Message, Session } from "../../backend/types";
import { conversationTitle } from "./title";
import type { ConversationMessage } from "./types";

// A session message that was not translated, or whose translation equals its
// text, is not saved: the session's records still hold it. `settled` gives a
// message as it stands without a translation under way; one loop, since a
// save follows every reply of a long conversation.
export function keptForSaving(
  messages: ConversationMessage[],
  settled: (m: ConversationMessage) => ConversationMessage = (m) => m,
): ConversationMessage[] {
  const kept: ConversationMessage[] = [];
  for (const message of messages) {
    const m = settled(message);
    if (m.source == null || (m.original !== "" && m.translation !== "" && m.original !== m.translation)) kept.push(m);
  }
  return kept;
}

// The saved form: no transient fields; the pictures go along.
export function savedMessage(m: ConversationMessage): Message & { pictures?: unknown } {
  const saved: Message & { pictures?: unknown } = {
    id: m.id,
    role: m.role,
    original: m.original,
    translation: m.translation,
    date: m.date,
  };
  if (m.source != null) saved.source = m.source;
  if (m.language != null) saved.language = m.language;
  if (m.extra != null) saved.extra = m.extra;
  if (m.pictures != null) saved.pictures = m.pictures;
  return saved;
}

export function summaryOf(conversation: Conversation): ConversationSummary {
  const session = conversation.session ?? null;
  return {
    id: conversation.id,
    title: conversation.title,
    updated: conversation.updated,
    agent: session ? session.agent : null,
    project: session?.project ?? null,
  };
}

// What to save of the shown conversation; null when nothing is worth keeping.
export function conversationToSave(
  id: string,
  session: Session | null,
  messages: ConversationMessage[],
  updated: string,
): Conversation | null {
  const kept = keptForSaving(messages);
  if (kept.length === 0) return null;
  return { id, title: conversationTitle(session, kept), updated, messages: kept.map(savedMessage), session };
}

export function withSummaryFirst(recents: ConversationSummary[], summary: ConversationSummary): ConversationSummary[] {
  return [summary, ...recents.filter((r) => r.id !== summary.id)];
}

// Loaded messages start idle and without errors.
export function loadedMessages(messages: Message[]): ConversationMessage[] {
  return messages.map((m) => ({ ...(m as ConversationMessage), working: false, error: null }));
}
