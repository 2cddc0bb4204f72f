// Seconds until a new code may be asked for: 0, or counting down from the
// wait once started. One interval, so a slow render never stretches it.
import { useCallback, useEffect, useRef, useState } from "react";
import { RESEND_WAIT } from "./signIn";

export function useCountdown(): { seconds: number; start(): void; running(): boolean } {
  const [seconds, setSeconds] = useState(0);
  const left = useRef(0);
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);

  const stop = useCallback(() => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  }, []);
  useEffect(() => stop, [stop]);

  const start = useCallback(() => {
    stop();
    left.current = RESEND_WAIT;
    setSeconds(left.current);
    timer.current = setInterval(() => {
      left.current -= 1;
      setSeconds(left.current);
      if (left.current <= 0) stop();
    }, 1000);
  }, [stop]);

  // For effects that must not run again at every tick.
  const running = useCallback(() => left.current > 0, []);

  return { seconds, start, running };
}
