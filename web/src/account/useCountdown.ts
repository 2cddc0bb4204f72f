// Seconds until a new code may be asked for: 0, or counting down from the
// wait once started.
import { useCallback, useEffect, useState } from "react";
import { RESEND_WAIT } from "./signIn";

export function useCountdown(): { seconds: number; start(): void } {
  const [seconds, setSeconds] = useState(0);
  useEffect(() => {
    if (seconds <= 0) return;
    const timer = setTimeout(() => setSeconds((s) => Math.max(0, s - 1)), 1000);
    return () => clearTimeout(timer);
  }, [seconds]);
  const start = useCallback(() => setSeconds(RESEND_WAIT), []);
  return { seconds, start };
}
