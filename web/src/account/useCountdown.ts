// Seconds until a new code may be asked for: 0, or counting down from the
// wait once started. One interval, so a slow render never stretches it.
import { useCallback, useEffect, useRef, useState } from "react";
import { RESEND_WAIT } from "./signIn";

export function useCountdown(): { seconds: number; start(): void } {
  const [seconds, setSeconds] = useState(0);
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);

  const stop = useCallback(() => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  }, []);
  useEffect(() => stop, [stop]);

  const start = useCallback(() => {
    stop();
    let left = RESEND_WAIT;
    setSeconds(left);
    timer.current = setInterval(() => {
      left -= 1;
      setSeconds(left);
      if (left <= 0) stop();
    }, 1000);
  }, [stop]);

  return { seconds, start };
}
