import type { ReactNode } from "react";
import { Tooltip as T } from "radix-ui";
import { words } from "../texts/Words";

// Tooltips across the window open after half a second.
export function TooltipProvider({ children }: { children: ReactNode }) {
  return <T.Provider delayDuration={500}>{children}</T.Provider>;
}

export function Tooltip({
  label,
  side = "bottom",
  children,
}: {
  label: ReactNode;
  side?: "top" | "right" | "bottom" | "left";
  children: ReactNode;
}) {
  return (
    <T.Root>
      <T.Trigger asChild>{children}</T.Trigger>
      <T.Portal>
        <T.Content
          side={side}
          sideOffset={6}
          className="z-50 max-w-64 rounded-md bg-fg px-2 py-1 text-xs text-bg shadow-popover animate-fade-in"
        >
          {words(label)}
        </T.Content>
      </T.Portal>
    </T.Root>
  );
}
