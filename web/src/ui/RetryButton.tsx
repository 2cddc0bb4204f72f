// "Try again" that shows it tried: busy, with a spinner, while the attempt
// runs and for at least a moment, so that an attempt that fails again at once
// (a service out of reach answers in milliseconds) is still seen to happen.
import { useEffect, useRef, useState } from "react";
import { Loader2 } from "lucide-react";
import { Button, type ButtonProps } from "./Button";

export const RETRY_SHOWN_FOR = 700;

// When each keyed button was last pressed: a failed translation's actions are
// drawn anew after the attempt, and the new ones go on showing it.
const pressedAt = new Map<string, number>();

function recentPress(key: string | undefined, now: number): number {
  const at = key === undefined ? undefined : pressedAt.get(key);
  return at !== undefined && now < at + RETRY_SHOWN_FOR ? at : 0;
}

export type RetryButtonProps = Omit<ButtonProps, "onClick"> & {
  onRetry: () => unknown;
  // Names what is tried, for a button drawn anew while it is tried.
  retryKey?: string;
};

export function RetryButton({ onRetry, retryKey, disabled, children, ...props }: RetryButtonProps) {
  const [pressed, setPressed] = useState(() => recentPress(retryKey, Date.now()));
  const [running, setRunning] = useState(false);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  useEffect(() => {
    if (pressed === 0) return;
    const timer = setTimeout(() => setPressed(0), Math.max(0, pressed + RETRY_SHOWN_FOR - Date.now()));
    return () => clearTimeout(timer);
  }, [pressed]);

  const busy = running || pressed !== 0;
  const press = async () => {
    if (busy) return;
    const now = Date.now();
    for (const [key, at] of pressedAt) if (now >= at + RETRY_SHOWN_FOR) pressedAt.delete(key);
    if (retryKey !== undefined) pressedAt.set(retryKey, now);
    setPressed(now);
    setRunning(true);
    try {
      await onRetry();
    } finally {
      if (live.current) setRunning(false);
    }
  };

  return (
    <Button {...props} disabled={disabled || busy} aria-busy={busy || undefined} onClick={() => void press()}>
      {busy && <Loader2 className="size-3.5 animate-spin motion-reduce:animate-none" aria-hidden />}
      {children}
    </Button>
  );
}
