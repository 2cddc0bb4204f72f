import type { ComponentProps } from "react";
import { Check } from "lucide-react";
import { DropdownMenu as M } from "radix-ui";
import { words } from "../texts/Words";
import { cx } from "./cx";
import { menuContent, menuItem, menuItemDanger, menuLabel, menuSeparator } from "./menuStyles";

export const DropdownMenu = M.Root;
export const DropdownMenuTrigger = M.Trigger;
export const DropdownMenuRadioGroup = M.RadioGroup;

export function DropdownMenuContent({ className, sideOffset = 4, ...props }: ComponentProps<typeof M.Content>) {
  return (
    <M.Portal>
      <M.Content sideOffset={sideOffset} className={cx(menuContent, className)} {...props} />
    </M.Portal>
  );
}

export function DropdownMenuItem({
  className,
  destructive,
  children,
  ...props
}: ComponentProps<typeof M.Item> & { destructive?: boolean }) {
  return (
    <M.Item className={cx(menuItem, destructive && menuItemDanger, className)} {...props}>
      {words(children)}
    </M.Item>
  );
}

// One choice of a group; the chosen one carries a check at the left.
export function DropdownMenuRadioItem({ className, children, ...props }: ComponentProps<typeof M.RadioItem>) {
  return (
    <M.RadioItem className={cx(menuItem, "pl-7", className)} {...props}>
      <M.ItemIndicator className="absolute left-2 inline-flex">
        <Check aria-hidden />
      </M.ItemIndicator>
      {children}
    </M.RadioItem>
  );
}

export const DropdownMenuSeparator = () => <M.Separator className={menuSeparator} />;
export const DropdownMenuLabel = ({ className, ...props }: ComponentProps<typeof M.Label>) => (
  <M.Label className={cx(menuLabel, className)} {...props} />
);
