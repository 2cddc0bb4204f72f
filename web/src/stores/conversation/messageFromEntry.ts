import type { Entry } from "../../backend/types";
import { LONG_THOUGHT } from "./constants";
import { newMessageId, nowText } from "./messageKinds";
import type { ConversationMessage } from "./types";

export type StepLookup = (text: string) => string | undefined;

// A new message for a session entry; `translateNow` decides whether it is
// queued at once. `language`: the user's, which cached translations are in.
export function messageFromEntry(
  entry: Entry,
  translateNow: boolean,
  cached: StepLookup,
  now: number = Date.now(),
  language?: string,
): ConversationMessage {
  // Made once, in its final form: a session read whole makes thousands.
  let original = entry.text;
  let translation = "";
  let working = false;
  let cachedIn: string | undefined;
  const kind = entry.extra?.kind;
  if (!entry.translate) translation = entry.text;
  // The user's prompt is translated back only on request.
  else if (entry.role === "me" && !entry.extra) {
    original = "";
    translation = entry.text;
  } else {
    const hit = kind === "step" || kind === "tasks" ? cached(entry.text) : undefined;
    if (hit !== undefined) {
      translation = hit;
      cachedIn = language;
    } else working = translateNow && !(kind === "thought" && entry.text.length > LONG_THOUGHT);
  }
  const message: ConversationMessage = {
    id: newMessageId(),
    role: entry.role,
    original,
    translation,
    date: nowText(now),
    source: entry.key,
    working,
    error: null,
  };
  if (cachedIn !== undefined) message.language = cachedIn;
  if (entry.pictures) message.pictures = entry.pictures;
  if (entry.extra) message.extra = entry.extra;
  return message;
}
