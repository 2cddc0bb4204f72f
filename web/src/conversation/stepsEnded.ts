// A step whose result never came, long after the session last moved: the
// agent was stopped mid-call (killed, the computer shut down). Past the same
// quiet time after which an approval no longer counts as waited for, such a
// step reads as one whose turn ended without its result.
import { createContext, useEffect, useState } from "react";
import { ASKING_LIMIT } from "../stores/conversation/constants";
import type { ConversationMessage } from "../stores/conversation/types";

// Whether steps still under way are to be read as ended, for the passages.
export const StepsEnded = createContext(false);

// The last sign of the conversation's life: the session's last activity, or
// without one (a saved conversation shown alone) its newest message's date.
export function lastSign(active: number, messages: ConversationMessage[]): number {
  if (active > 0) return active;
  let newest = 0;
  for (const m of messages) {
    const date = Date.parse(m.date);
    if (Number.isFinite(date) && date > newest) newest = date;
  }
  return newest;
}

export function quietTooLong(since: number, now: number): boolean {
  return now - since > ASKING_LIMIT;
}

// The most a timer waits at once.
const LONGEST_TIMER = 2 ** 31 - 1;

// Whether the limit passed since `since`, drawn again when it passes while
// the list stays on screen.
export function useStepsEnded(since: number): boolean {
  const [ticks, setTicks] = useState(0);
  const ended = quietTooLong(since, Date.now());
  useEffect(() => {
    if (ended) return;
    const left = since + ASKING_LIMIT - Date.now();
    const timer = setTimeout(() => setTicks((n) => n + 1), Math.min(Math.max(left + 1, 0), LONGEST_TIMER));
    return () => clearTimeout(timer);
  }, [since, ended, ticks]);
  return ended;
}
