import type { ComponentProps } from "react";
import { DropdownMenu as M } from "radix-ui";
import { cx } from "./cx";
import { menuContent, menuItem, menuItemDanger, menuLabel, menuSeparator } from "./menuStyles";

export const DropdownMenu = M.Root;
export const DropdownMenuTrigger = M.Trigger;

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
  ...props
}: ComponentProps<typeof M.Item> & { destructive?: boolean }) {
  return <M.Item className={cx(menuItem, destructive && menuItemDanger, className)} {...props} />;
}

export const DropdownMenuSeparator = () => <M.Separator className={menuSeparator} />;
export const DropdownMenuLabel = ({ className, ...props }: ComponentProps<typeof M.Label>) => (
  <M.Label className={cx(menuLabel, className)} {...props} />
);
