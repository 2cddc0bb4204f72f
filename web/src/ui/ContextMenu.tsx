import type { ComponentProps } from "react";
import { ContextMenu as M } from "radix-ui";
import { words } from "../texts/Words";
import { cx } from "./cx";
import { menuContent, menuItem, menuItemDanger, menuSeparator } from "./menuStyles";

// Not modal: a modal menu hides the whole page from assistive technology
// while it is open, though the page keeps its focusable controls; the menu
// still takes the focus and closes on a click or Escape outside it.
export function ContextMenu(props: ComponentProps<typeof M.Root>) {
  return <M.Root modal={false} {...props} />;
}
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
  children,
  ...props
}: ComponentProps<typeof M.Item> & { destructive?: boolean }) {
  return (
    <M.Item className={cx(menuItem, destructive && menuItemDanger, className)} {...props}>
      {words(children)}
    </M.Item>
  );
}

export const ContextMenuSeparator = () => <M.Separator className={menuSeparator} />;
