import type { ComponentProps, ReactNode } from "react";
import { buttonBase } from "./Button";
import { cx } from "./cx";
import { Tooltip } from "./Tooltip";

export type IconButtonProps = Omit<ComponentProps<"button">, "children"> & {
  // The accessible name, also shown as the tooltip.
  label: string;
  icon: ReactNode;
  pressed?: boolean;
  tooltipSide?: "top" | "right" | "bottom" | "left";
};

export function IconButton({ label, icon, pressed, tooltipSide, className, type = "button", ...props }: IconButtonProps) {
  return (
    <Tooltip label={label} side={tooltipSide}>
      <button
        type={type}
        aria-label={label}
        aria-pressed={pressed}
        className={cx(
          buttonBase,
          "size-8 text-fg-muted hover:bg-surface-muted hover:text-fg [&_svg]:size-4",
          pressed && "bg-accent-soft text-accent hover:text-accent",
          className,
        )}
        {...props}
      >
        {icon}
      </button>
    </Tooltip>
  );
}
