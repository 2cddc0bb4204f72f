import type { ConversationMessage } from "./types";

export type Side = "original" | "translation";

// A translation under way for one message, or one batch shared by several.
// A lone message's translation streams into one side; `before` is what that
// side held when it began.
export interface Flight {
  translationId: string;
  side?: Side;
  before?: string;
}

// The message as it stood before its running translations began to write
// into it: a stopped or unfinished translation is never kept, or saved, as
// if it were finished.
export function withoutPartial(m: ConversationMessage, flight: Flight | undefined): ConversationMessage {
  let next = m;
  if (flight?.side && flight.before !== undefined && m[flight.side] !== flight.before) {
    next = { ...next, [flight.side]: flight.before };
  }
  if (m.answering && m.extra?.kind === "question" && m.extra.own && m.extra.own.translation !== "") {
    next = { ...next, extra: { ...m.extra, own: { ...m.extra.own, translation: "" } } };
  }
  return next;
}
