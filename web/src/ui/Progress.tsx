import { Progress as P } from "radix-ui";
import { cx } from "./cx";

// A bar filled to `value` of 100; without a value it shows no fill (size not known).
export function Progress({ value, label, className }: { value: number | null; label?: string; className?: string }) {
  const shown = value === null ? null : Math.max(0, Math.min(100, value));
  return (
    <P.Root
      value={shown}
      max={100}
      aria-label={label}
      className={cx("relative h-1.5 w-full overflow-hidden rounded-full bg-surface-muted", className)}
    >
      <P.Indicator
        className="h-full bg-accent transition-[width]"
        style={{ width: shown === null ? "0%" : `${shown}%` }}
      />
    </P.Root>
  );
}
