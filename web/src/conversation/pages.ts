// Which groups the list shows: the newest pages of 30.
import type { ConversationMessage } from "../stores/conversation/types";

export const PAGE_GROUPS = 30;

// The first group shown. While the user reads above the bottom, `held` (the
// group shown first until now, or -1) stays shown: new groups then lengthen
// the list instead of pushing its first groups out above the reader.
export function shownFrom(groupCount: number, pages: number, held = -1): number {
  const newest = Math.max(0, groupCount - PAGE_GROUPS * pages);
  return held >= 0 ? Math.min(newest, held) : newest;
}

// Pages needed to show the group at `index`.
export function pagesToShow(groupCount: number, index: number): number {
  return Math.ceil((groupCount - index) / PAGE_GROUPS);
}

// The index of the group holding the message `id`, or -1.
export function groupHolding(groups: ConversationMessage[][], id: string | null): number {
  if (id === null) return -1;
  return groups.findIndex((group) => group.some((m) => m.id === id));
}
