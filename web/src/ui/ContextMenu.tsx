import type { ComponentProps } from "react";
import { ContextMenu as M } from "radix-ui";
import { cx } from "./cx";
import { menuContent, menuItem, menuItemDanger, menuSeparator } from "./menuStyles";

export const ContextMenu = M.Root;
export const ContextMenuTrigger = M.Trigger;

export function ContextMenuContent({ className, ...props }: ComponentProps<typeof M.Content>) {
  return (
    <M.Portal>
      <M.Content className={cx(menuContent, className)} {...props} />
    </M.Portal>
  );
}

export function ContextMenuItem({
  className,
  destructive,
  ...props
}: ComponentProps<typeof M.Item> & { destructive?: boolean }) {
  return <M.Item className={cx(menuItem, destructive && menuItemDanger, className)} {...props} />;
}

export const ContextMenuSeparator = () => <M.Separator className={menuSeparator} />;
