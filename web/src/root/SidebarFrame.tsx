// The sidebar's column: open unless the setting says closed, as wide as the
// stored width (16rem while unset) or the width being dragged. In a narrow
// window it is a panel over the content instead, 18rem wide.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import { clampWidth } from "../sidebar/sidebarDrag";
import { isSidebarKey, sidebarOpen, toggleSidebar, useNarrowWatch, useSidebarState } from "../sidebar/sidebarState";
import { cx } from "../ui";
import { SidebarEdge } from "./SidebarEdge";

const DEFAULT_WIDTH_PX = 256;

// Ctrl+B (Command+B) anywhere in the window, the message box included.
function useSidebarKey() {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isSidebarKey(event)) return;
      event.preventDefault();
      toggleSidebar();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}

export function SidebarFrame({ children }: { children?: ReactNode }) {
  const { showsSidebar, sidebarWidth } = useAppStore(
    useShallow((s) => ({ showsSidebar: s.settings.showsSidebar, sidebarWidth: s.settings.sidebarWidth })),
  );
  const { narrow, panelOpen, setPanelOpen } = useSidebarState(
    useShallow((s) => ({ narrow: s.narrow, panelOpen: s.panelOpen, setPanelOpen: s.setPanelOpen })),
  );
  const [dragWidth, setDragWidth] = useState<number | null>(null);
  const frame = useRef<HTMLElement>(null);
  useNarrowWatch();
  useSidebarKey();

  if (narrow) {
    return (
      <>
        {panelOpen && (
          <div data-sidebar-backdrop className="fixed inset-0 z-30 bg-overlay animate-fade-in" onClick={() => setPanelOpen(false)} />
        )}
        <aside
          data-sidebar-frame
          data-overlay
          data-open={panelOpen}
          className="fixed inset-y-0 left-0 z-40 border-r border-line bg-surface-muted shadow-dialog transition-[transform,visibility] duration-200"
          style={{ width: "18rem", transform: panelOpen ? "none" : "translateX(-100%)", visibility: panelOpen ? "visible" : "hidden" }}
        >
          {children}
        </aside>
      </>
    );
  }

  const open = sidebarOpen(showsSidebar);
  // A width stored by hand or by another version is kept within bounds.
  const storedWidth = sidebarWidth != null && Number.isFinite(sidebarWidth) ? clampWidth(sidebarWidth) : null;
  const width = dragWidth ?? storedWidth;
  const widthCss = width != null ? `${width}px` : "16rem";
  const currentWidth = () => storedWidth ?? (frame.current?.offsetWidth || DEFAULT_WIDTH_PX);
  return (
    <aside
      ref={frame}
      data-sidebar-frame
      data-open={open}
      data-resizing={dragWidth != null}
      className={cx(
        "relative h-full shrink-0 border-line bg-surface-muted",
        open && "border-r",
        dragWidth == null && "transition-[width,visibility] duration-200",
      )}
      style={{ width: open ? widthCss : 0, visibility: open ? "visible" : "hidden" }}
    >
      {/* The content keeps its width while the column closes, so it slides out. */}
      <div className="absolute inset-y-0 right-0 overflow-hidden" style={{ width: widthCss }}>
        {children}
      </div>
      {open && <SidebarEdge currentWidth={currentWidth} onResize={setDragWidth} />}
    </aside>
  );
}
