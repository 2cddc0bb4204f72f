import type { ConversationMessage } from "./types";

// A conversation saved whole goes in parts of about this many characters of
// its messages' texts: each part is made JSON twice on the page (the
// command's arguments, then the bridge's message), and a part of this size
// takes a few milliseconds where a 15 MB conversation held the page for a
// third of a second.
export const SAVE_PART_CHARACTERS = 1_000_000;

// About what a message weighs in the saved JSON: its texts, a step's detail,
// and its keys and ids.
function savedSize(m: ConversationMessage): number {
  let size = 200 + m.original.length + m.translation.length;
  if (m.extra?.kind === "step") size += m.extra.detail?.length ?? 0;
  return size;
}

// The messages in parts of at most `limit` characters, in order; a message
// larger than that is a part of its own. One part when all fit.
export function saveParts(messages: ConversationMessage[], limit = SAVE_PART_CHARACTERS): ConversationMessage[][] {
  const parts: ConversationMessage[][] = [];
  let part: ConversationMessage[] = [];
  let size = 0;
  for (const m of messages) {
    const weight = savedSize(m);
    if (part.length > 0 && size + weight > limit) {
      parts.push(part);
      part = [];
      size = 0;
    }
    part.push(m);
    size += weight;
  }
  if (part.length > 0 || parts.length === 0) parts.push(part);
  return parts;
}
