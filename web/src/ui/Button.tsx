import type { ComponentProps } from "react";
import { words } from "../texts/Words";
import { cx } from "./cx";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger";
export type ButtonSize = "sm" | "md";

const variants: Record<ButtonVariant, string> = {
  primary: "bg-accent text-on-accent hover:bg-accent-hover",
  secondary: "border border-line bg-surface text-fg hover:bg-surface-muted",
  ghost: "text-fg hover:bg-surface-muted",
  danger: "bg-danger text-white hover:opacity-90",
};

const sizes: Record<ButtonSize, string> = {
  sm: "h-7 px-2.5 text-xs gap-1.5",
  md: "h-9 px-3.5 text-sm gap-2",
};

export const buttonBase =
  "inline-flex items-center justify-center rounded-md font-medium whitespace-nowrap select-none transition-colors " +
  "disabled:pointer-events-none disabled:opacity-50";

export type ButtonProps = ComponentProps<"button"> & { variant?: ButtonVariant; size?: ButtonSize };

export function Button({ variant = "secondary", size = "md", className, type = "button", children, ...props }: ButtonProps) {
  return (
    <button type={type} className={cx(buttonBase, variants[variant], sizes[size], className)} {...props}>
      {words(children)}
    </button>
  );
}
