// Seconds until a new code may be asked for: 0, or counting down from the
// wait once started. Counted from the start, so a slow render never stretches
// it. With a key, the start is kept for the page's life: a form drawn anew
// (the password dialog after Settings was closed and opened again) goes on
// with the countdown it started.
import { useCallback, useEffect, useRef, useState } from "react";
import { RESEND_WAIT } from "./signIn";

const startedAt = new Map<string, number>();

function secondsLeft(start: number | undefined): number {
  if (start === undefined) return 0;
  return Math.max(0, RESEND_WAIT - Math.floor((Date.now() - start) / 1000));
}

// `since`: when a countdown kept elsewhere (the page's storage) started.
export function useCountdown(key?: string, since?: number): { seconds: number; start(): void; running(): boolean } {
  const started = useRef<number | undefined>((key === undefined ? undefined : startedAt.get(key)) ?? since);
  const [seconds, setSeconds] = useState(() => secondsLeft(started.current));
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);

  const stop = useCallback(() => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  }, []);

  const tick = useCallback(() => {
    stop();
    setSeconds(secondsLeft(started.current));
    if (secondsLeft(started.current) === 0) return;
    timer.current = setInterval(() => {
      const left = secondsLeft(started.current);
      setSeconds(left);
      if (left === 0) stop();
    }, 1000);
  }, [stop]);

  // A countdown kept from before goes on.
  useEffect(() => {
    tick();
    return stop;
  }, [tick, stop]);

  const start = useCallback(() => {
    started.current = Date.now();
    if (key !== undefined) startedAt.set(key, started.current);
    tick();
  }, [key, tick]);

  // For effects that must not run again at every tick.
  const running = useCallback(() => secondsLeft(started.current) > 0, []);

  return { seconds, start, running };
}

// Every kept countdown gone, as in a page just opened (for tests).
export function forgetCountdowns(): void {
  startedAt.clear();
}
