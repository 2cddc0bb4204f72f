import type { ComponentProps } from "react";
import { Tabs as T } from "radix-ui";
import { cx } from "./cx";

export const Tabs = T.Root;

export function TabsList({ className, ...props }: ComponentProps<typeof T.List>) {
  return <T.List className={cx("flex gap-1 border-b border-line", className)} {...props} />;
}

// Our tabs choose what the page around them shows and own no panels, so a
// trigger names no panel: one that is never drawn is an invalid reference.
export function TabsTrigger({ className, ...props }: ComponentProps<typeof T.Trigger>) {
  return (
    <T.Trigger
      aria-controls={undefined}
      className={cx(
        "-mb-px border-b-2 border-transparent px-3 py-2 text-sm text-fg-muted hover:text-fg",
        "data-[state=active]:border-accent data-[state=active]:text-fg",
        className,
      )}
      {...props}
    />
  );
}

export function TabsContent({ className, ...props }: ComponentProps<typeof T.Content>) {
  return <T.Content className={cx("pt-4", className)} {...props} />;
}
