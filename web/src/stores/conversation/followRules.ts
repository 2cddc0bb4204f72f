// The pure decisions of following a session.
import type { ConversationSummary, SessionUpdate } from "../../backend/types";
import { SWITCH_WINDOW } from "./constants";
import { awaitedMessages } from "./answers";
import { needsTranslation } from "./messageKinds";
import type { ConversationMessage } from "./types";

// May an "attached" session take over the window? Not when a saved
// conversation changed after it; yes when it was saved or recently active.
export function passesSwitchTest(update: SessionUpdate, recents: ConversationSummary[], now: number): boolean {
  const newest = recents[0];
  if (newest && newest.updated >= new Date(update.active).toISOString()) return false;
  return recents.some((r) => r.id === update.conversationId) || now - update.active < SWITCH_WINDOW;
}

export function holdsPrompt(update: SessionUpdate): boolean {
  return update.entries.some((e) => e.role === "me" && e.extra == null);
}

// The first prompt of a new session, which may adopt the draft in place.
export function isLoneFirstPrompt(update: SessionUpdate): boolean {
  return update.reason === "prompt" && update.whole && update.entries.filter((e) => e.role === "me" && e.extra == null).length <= 1;
}

// Awaited questions and plans are translated even in history never asked for.
export function markAwaited(messages: ConversationMessage[], nativeLanguage?: string): ConversationMessage[] {
  const awaited = new Set(awaitedMessages(messages).filter((m) => needsTranslation(m, nativeLanguage) && !m.working));
  if (awaited.size === 0) return messages;
  return messages.map((m) => (awaited.has(m) ? { ...m, working: true } : m));
}

export function sameMessages(a: ConversationMessage[], b: ConversationMessage[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((m, i) => m === b[i] || JSON.stringify(m) === JSON.stringify(b[i]));
}
