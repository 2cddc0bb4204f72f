import type { Entry } from "../../backend/types";
import { LONG_THOUGHT } from "./constants";
import { newMessageId, nowText } from "./messageKinds";
import type { ConversationMessage } from "./types";

export type StepLookup = (text: string) => string | undefined;

// A new message for a session entry; `translateNow` decides whether it is
// queued at once.
export function messageFromEntry(entry: Entry, translateNow: boolean, cached: StepLookup, now: number = Date.now()): ConversationMessage {
  const base: ConversationMessage = {
    id: newMessageId(),
    role: entry.role,
    original: entry.text,
    translation: "",
    date: nowText(now),
    source: entry.key,
    working: false,
    error: null,
  };
  if (entry.pictures) base.pictures = entry.pictures;
  if (entry.extra) base.extra = entry.extra;
  if (!entry.translate) return { ...base, translation: entry.text };
  // The user's prompt is translated back only on request.
  if (entry.role === "me" && !entry.extra) return { ...base, original: "", translation: entry.text };
  const kind = entry.extra?.kind;
  if (kind === "step" || kind === "tasks") {
    const hit = cached(entry.text);
    if (hit !== undefined) return { ...base, translation: hit };
  }
  const longThought = kind === "thought" && entry.text.length > LONG_THOUGHT;
  return { ...base, working: translateNow && !longThought };
}
