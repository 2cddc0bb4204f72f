// Shared look of the dropdown and context menus.
export const menuContent =
  "z-50 min-w-40 overflow-hidden rounded-lg border border-line bg-surface-raised p-1 text-sm text-fg shadow-popover animate-fade-in";
export const menuItem =
  "relative flex cursor-default items-center gap-2 rounded-md px-2 py-1.5 outline-none select-none " +
  "data-[highlighted]:bg-surface-muted data-[disabled]:pointer-events-none data-[disabled]:opacity-50 [&_svg]:size-4";
export const menuItemDanger = "text-danger data-[highlighted]:bg-danger-soft";
export const menuSeparator = "my-1 h-px bg-line";
export const menuLabel = "px-2 py-1 text-xs text-fg-muted";
