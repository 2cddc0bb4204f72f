import { BATCH_SIZE } from "./constants";
import { hasStepExtra, needsTranslation } from "./messageKinds";
import type { ConversationMessage } from "./types";

type Find = (id: string) => ConversationMessage | undefined;

// Lower runs first: ordinary entries, then steps, then backlog.
export function queuePriority(m: ConversationMessage | undefined): number {
  if (!m) return 0;
  if (m.backlog) return 2;
  return hasStepExtra(m) ? 1 : 0;
}

// Each id not yet queued goes before the first queued id of strictly higher
// priority; equal priorities keep their arrival order.
export function enqueueIds(queue: string[], ids: string[], find: Find): string[] {
  const next = [...queue];
  for (const id of ids) {
    if (next.includes(id)) continue;
    const p = queuePriority(find(id));
    const at = next.findIndex((q) => queuePriority(find(q)) > p);
    if (at < 0) next.push(id);
    else next.splice(at, 0, id);
  }
  return next;
}

function stillWaiting(m: ConversationMessage | undefined, nativeLanguage?: string): m is ConversationMessage {
  return !!m && m.working && needsTranslation(m, nativeLanguage);
}

// Takes the next piece of work off the queue: one message, or a run of
// consecutive waiting steps (at most BATCH_SIZE). The batch is empty when the
// first id no longer waits, or is being translated already (`busy`: a retry
// runs beside the queue, and one message never goes out twice at once).
// `nativeLanguage`: the user's; a message translated into another waits too.
export function takeBatch(
  queue: string[],
  find: Find,
  busy: (id: string) => boolean = () => false,
  nativeLanguage?: string,
): { batch: string[]; rest: string[] } {
  const rest = [...queue];
  const first = rest.shift();
  if (first === undefined) return { batch: [], rest };
  const m = find(first);
  if (!stillWaiting(m, nativeLanguage) || busy(first)) return { batch: [], rest };
  const batch = [first];
  if (hasStepExtra(m)) {
    while (batch.length < BATCH_SIZE && rest.length > 0) {
      const next = find(rest[0]);
      if (!stillWaiting(next, nativeLanguage) || !hasStepExtra(next) || busy(rest[0])) break;
      batch.push(rest.shift()!);
    }
  }
  return { batch, rest };
}
