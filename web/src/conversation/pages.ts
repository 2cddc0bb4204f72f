// Which groups the list shows: the newest pages of 30.
import type { ConversationMessage } from "../stores/conversation/types";

export const PAGE_GROUPS = 30;
// A group of more messages than this (the agent's replies with no prompt of
// the user between them, as a saved conversation keeps them once its
// session's records are gone) is paged in parts, each counted as a group:
// one message, or a run of steps of at most this many. Else a page could be
// thousands of replies, all drawn at once.
export const LONG_GROUP = 30;

function isStep(m: ConversationMessage): boolean {
  return m.extra?.kind === "step";
}

// The groups as the pages count them: every group as it is (the same
// array), except that a long one is cut into its parts.
export function pagedGroups(groups: ConversationMessage[][]): ConversationMessage[][] {
  if (!groups.some((g) => g.length > LONG_GROUP)) return groups;
  const paged: ConversationMessage[][] = [];
  for (const group of groups) {
    if (group.length <= LONG_GROUP) {
      paged.push(group);
      continue;
    }
    let part: ConversationMessage[] = [];
    for (const m of group) {
      const joins = part.length > 0 && part.length < LONG_GROUP && isStep(m) && isStep(part[0]);
      if (!joins && part.length > 0) {
        paged.push(part);
        part = [];
      }
      part.push(m);
    }
    if (part.length > 0) paged.push(part);
  }
  return paged;
}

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
