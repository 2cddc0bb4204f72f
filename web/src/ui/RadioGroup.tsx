import type { ComponentProps } from "react";
import { RadioGroup as R } from "radix-ui";
import { cx } from "./cx";

export function RadioGroup({ className, ...props }: ComponentProps<typeof R.Root>) {
  return <R.Root className={cx("grid gap-2", className)} {...props} />;
}

export function RadioGroupItem({ className, ...props }: ComponentProps<typeof R.Item>) {
  return (
    <R.Item
      className={cx(
        "inline-flex size-4 shrink-0 items-center justify-center rounded-full border border-line-strong bg-surface",
        "data-[state=checked]:border-accent disabled:opacity-50",
        className,
      )}
      {...props}
    >
      <R.Indicator className="block size-2 rounded-full bg-accent" />
    </R.Item>
  );
}
