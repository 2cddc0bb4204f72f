// The passage groups of a message list, made again only from the group the
// first changed message falls in: a reply appended to a long conversation
// regroups its last groups, not every message, and every group that holds
// the same messages as before keeps its very array, so that the list draws
// none of them again.
import { groupPassages } from "./queries";
import type { ConversationMessage } from "./types";

export interface Grouping {
  messages: ConversationMessage[];
  groups: ConversationMessage[][];
  // The index in `messages` of each group's first message.
  starts: number[];
}

// The last group starting at or before `index`.
function groupAt(starts: number[], index: number): number {
  let low = 0;
  let high = starts.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (starts[mid] <= index) low = mid + 1;
    else high = mid;
  }
  return low - 1;
}

function sameGroup(a: ConversationMessage[] | undefined, b: ConversationMessage[]): boolean {
  return a !== undefined && a.length === b.length && a.every((m, i) => m === b[i]);
}

export function regroup(previous: Grouping | null, messages: ConversationMessage[]): Grouping {
  if (previous?.messages === messages) return previous;
  const old = previous?.messages ?? [];
  const common = Math.min(old.length, messages.length);
  let changed = 0;
  while (changed < common && old[changed] === messages[changed]) changed++;
  const before = previous ?? { messages: [], groups: [], starts: [] };
  // The group before the one that changed is made again too: its next
  // message, changed, may now join it.
  const first = Math.max(0, groupAt(before.starts, changed) - 1);
  const from = before.starts[first] ?? 0;
  const groups = before.groups.slice(0, first);
  const starts = before.starts.slice(0, first);
  let at = from;
  groupPassages(messages.slice(from)).forEach((group, k) => {
    const kept = before.starts[first + k] === at ? before.groups[first + k] : undefined;
    groups.push(kept && sameGroup(kept, group) ? kept : group);
    starts.push(at);
    at += group.length;
  });
  return { messages, groups, starts };
}
