// Which of the shown groups to draw now. When the newest group and many
// others appear at once (another conversation, a session read whole), only
// the newest few are drawn at first, as many as fill the list, so that the
// end the user reads is painted at once; the others follow right after the
// paint, drawn in the background. Otherwise every shown group is drawn.
import { startTransition, useEffect, useLayoutEffect, useRef, useState } from "react";

// Groups drawn at first; more while they do not fill the list yet.
export const FIRST_DRAWN = 4;

export function useNewestFirst<T>(shown: T[], keyOf: (item: T) => string, filled: () => boolean): T[] {
  // The groups of the last drawing.
  const drawn = useRef<Set<string>>(new Set());
  const [first, setFirst] = useState<{ last: string; count: number } | null>(null);
  const lastKey = shown.length > 0 ? keyOf(shown[shown.length - 1]) : "";

  let count = shown.length;
  if (first && first.last === lastKey) {
    count = Math.min(first.count, shown.length);
  } else if (!drawn.current.has(lastKey)) {
    let fresh = 0;
    for (const item of shown) if (!drawn.current.has(keyOf(item))) fresh += 1;
    if (fresh > FIRST_DRAWN) count = FIRST_DRAWN;
  }
  const partial = count < shown.length;
  const drawing = partial ? shown.slice(shown.length - count) : shown;

  useLayoutEffect(() => {
    drawn.current = new Set(drawing.map(keyOf));
    if (!partial) {
      if (first) setFirst(null);
      return;
    }
    // Before the paint: more, while what is drawn does not fill the list.
    if (!filled()) setFirst({ last: lastKey, count: count * 2 });
    else if (!first || first.last !== lastKey || first.count !== count) setFirst({ last: lastKey, count });
  });

  // After the paint, the rest.
  useEffect(() => {
    if (!partial) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => startTransition(() => setFirst(null)), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [partial, lastKey]);

  return drawing;
}
