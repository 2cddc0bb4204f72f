import type { ConversationMessage } from "./types";
import { DRAFT_AGE } from "./constants";

// Typed in the window and not yet seen in the session.
export function isDraft(m: ConversationMessage): boolean {
  return m.role === "me" && m.source == null;
}

// A translated draft: the text the user pasted into the agent.
export function isFinishedDraft(m: ConversationMessage): boolean {
  return isDraft(m) && m.translation !== "" && !m.working;
}

// A prompt the user wrote to the agent, as the session holds it.
export function isSessionPrompt(m: ConversationMessage): boolean {
  return m.role === "me" && m.source != null && m.extra == null;
}

// A session message translated into another language than the user's
// (`nativeLanguage`, when given): it counts as not translated.
export function inOtherLanguage(m: ConversationMessage, nativeLanguage?: string): boolean {
  return nativeLanguage !== undefined && m.source != null && m.language !== undefined && m.language !== nativeLanguage;
}

// A session message whose translated side is still missing, or is in another
// language than the user's. A session prompt holds its AI-language text in
// `translation` and is translated backwards.
export function needsTranslation(m: ConversationMessage, nativeLanguage?: string): boolean {
  if (m.source == null || m.error) return false;
  if (m.role === "ai") return m.original !== "" && (m.translation === "" || inOtherLanguage(m, nativeLanguage));
  return m.translation !== "" && (m.original === "" || inOtherLanguage(m, nativeLanguage));
}

export function isBackwardsPrompt(m: ConversationMessage, nativeLanguage?: string): boolean {
  return isSessionPrompt(m) && needsTranslation(m, nativeLanguage);
}

export function hasStepExtra(m: ConversationMessage): boolean {
  return m.extra?.kind === "step";
}

export function hasCachedKind(m: ConversationMessage): boolean {
  return m.extra?.kind === "step" || m.extra?.kind === "tasks";
}

export function isYoung(m: ConversationMessage, now: number): boolean {
  const made = Date.parse(m.date);
  return Number.isFinite(made) && now - made < DRAFT_AGE;
}

// The last instant written: a whole session's messages share one, and
// writing it afresh for each of 10,000 entries was a good part of a merge.
let lastNow = Number.NaN;
let lastText = "";

export function nowText(now: number = Date.now()): string {
  if (now !== lastNow) {
    lastText = new Date(now).toISOString();
    lastNow = now;
  }
  return lastText;
}

export function newMessageId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 12)}`;
}

// Collapses every run of white space to one space and trims.
export function collapseSpace(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

// The index of the message `id`, or -1; looked for from the end, where the
// messages asked for mostly are (ids are unique).
export function indexOfId(messages: ConversationMessage[], id: string): number {
  for (let i = messages.length - 1; i >= 0; i--) if (messages[i].id === id) return i;
  return -1;
}
