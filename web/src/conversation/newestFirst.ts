// Which of the shown groups to draw now. When the newest group and many
// others appear at once (another conversation, a session read whole), only
// the newest few are drawn at first, as many as fill the list, so that the
// end the user reads is painted at once; the others follow right after the
// paint, drawn in the background. The next time, as many are drawn at first
// as filled the list the last time. A page of earlier groups goes the same
// way: the few next to those drawn first (the list keeps the reader's place
// as the rest go in above). Otherwise, or when `whole` (a jump that needs
// its target drawn), every shown group is drawn.
import { startTransition, useEffect, useLayoutEffect, useReducer, useRef, useState } from "react";

// Groups drawn at first; more while they do not fill the list yet.
export const FIRST_DRAWN = 2;

export function useNewestFirst<T>(
  shown: T[],
  keyOf: (item: T) => string,
  filled: () => boolean,
  whole = false,
): T[] {
  // The groups of the last drawing.
  const drawn = useRef<Set<string>>(new Set());
  // How many of the newest to draw while the shown groups run from `head` to
  // `last`. Kept without a render of its own: noting what was just drawn
  // must not draw the whole list again before its first paint.
  const first = useRef<{ head: string; last: string; count: number; newest: boolean } | null>(null);
  // How many of the newest filled the list the last time: drawing them at
  // once spares another drawing before the paint.
  const filling = useRef(FIRST_DRAWN);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  // The shown groups whose rest may come, drawn in the background; it holds
  // until other groups are drawn (a conversation shown again keeps its keys).
  const [rest, setRest] = useState<{ head: string; last: string } | null>(null);
  const restPassed = useRef(false);
  const headKey = shown.length > 0 ? keyOf(shown[0]) : "";
  const lastKey = shown.length > 0 ? keyOf(shown[shown.length - 1]) : "";
  const restHolds = rest !== null && !restPassed.current && rest.head === headKey && rest.last === lastKey;

  let count = shown.length;
  // The newest few of groups that just appeared, not a page above those drawn.
  let newest = false;
  if (whole || restHolds) {
    // Everything, now.
  } else if (first.current && first.current.head === headKey && first.current.last === lastKey) {
    count = Math.min(first.current.count, shown.length);
    newest = first.current.newest;
  } else {
    let firstDrawn = -1;
    let lastDrawn = -1;
    shown.forEach((item, index) => {
      if (!drawn.current.has(keyOf(item))) return;
      if (firstDrawn < 0) firstDrawn = index;
      lastDrawn = index;
    });
    const newer = shown.length - 1 - lastDrawn;
    // Many groups past those drawn: another conversation, a session read
    // whole. Else a page above those drawn: the nearest few of it first.
    if (firstDrawn < 0 || newer > FIRST_DRAWN) {
      count = Math.min(filling.current, shown.length);
      newest = true;
    } else if (firstDrawn > FIRST_DRAWN) count = shown.length - firstDrawn + FIRST_DRAWN;
  }
  const partial = count < shown.length;
  const drawing = partial ? shown.slice(shown.length - count) : shown;

  useLayoutEffect(() => {
    drawn.current = new Set(drawing.map(keyOf));
    if (rest && !restHolds) restPassed.current = true;
    if (!partial) {
      first.current = null;
      return;
    }
    // Before the paint: more, while what is drawn does not fill the list.
    if (!filled()) {
      first.current = { head: headKey, last: lastKey, count: count * 2, newest };
      redraw();
    } else {
      first.current = { head: headKey, last: lastKey, count, newest };
      if (newest) filling.current = count;
    }
  });

  // After the paint, the rest.
  useEffect(() => {
    if (!partial) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        restPassed.current = false;
        startTransition(() => setRest({ head: headKey, last: lastKey }));
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [partial, headKey, lastKey]);

  return drawing;
}
