// The prompt jumped to from the navigator stays the active one while it
// stands where the jump put it: short passages put several prompts above the
// line that decides the active prompt, and the last of them is not the one
// the user asked for. Once the list is scrolled elsewhere, the line decides
// again.

export interface JumpHold {
  id: string;
  // The scroll top the jump goes to; null until it is known (the pages the
  // jump needs are still to be drawn).
  target: number | null;
  // The prompt's distance from the list's top once the jump arrived.
  landed: number | null;
}

// A prompt that moved less than this stayed where the jump put it.
const STILL = 1.5;

// The hold after the list moved or changed: null once the prompt is no longer
// where the jump put it. `promptTop` is the prompt's distance from the
// list's top, null while it is not drawn.
export function keptHold(hold: JumpHold, scrollTop: number, promptTop: number | null): JumpHold | null {
  if (hold.landed === null) {
    if (hold.target === null || promptTop === null || Math.abs(scrollTop - hold.target) >= 1) return hold;
    return { ...hold, landed: promptTop };
  }
  if (promptTop === null || Math.abs(promptTop - hold.landed) >= STILL) return null;
  return hold;
}
