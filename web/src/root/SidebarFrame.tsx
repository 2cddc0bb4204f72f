// The sidebar's column: open unless the setting says closed, as wide as the
// stored width (16rem while unset).
import type { ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";

export function SidebarFrame({ children }: { children?: ReactNode }) {
  const { showsSidebar, sidebarWidth } = useAppStore(
    useShallow((s) => ({ showsSidebar: s.settings.showsSidebar, sidebarWidth: s.settings.sidebarWidth })),
  );
  const open = showsSidebar !== false;
  return (
    <aside
      data-sidebar-frame
      data-open={open}
      hidden={!open}
      className="relative h-full shrink-0 border-r border-line bg-surface-muted"
      style={{ width: sidebarWidth != null ? `${sidebarWidth}px` : "16rem" }}
    >
      {children}
    </aside>
  );
}
