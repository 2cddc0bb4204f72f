// Runs `refresh` when the window gains the focus, at most once per interval;
// the first focus always counts.
export const FOCUS_REFRESH_MS = 30_000;

export function throttledFocus(refresh: () => void, now: () => number = Date.now, interval = FOCUS_REFRESH_MS) {
  let last: number | null = null;
  return () => {
    const at = now();
    if (last !== null && at - last < interval) return;
    last = at;
    refresh();
  };
}
