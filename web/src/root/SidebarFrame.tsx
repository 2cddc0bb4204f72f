// The sidebar's column: open unless the setting says closed, as wide as the
// stored width (16rem while unset) or the width being dragged. In a narrow
// window it is a panel over the content instead, 18rem wide.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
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

// The narrow window's panel takes the focus when it opens; Escape, or a click
// on the page around it, closes it and gives the focus back to where it was
// (the button that opened it). A choice inside closes it too, and the choice
// decides where the focus goes.
function usePanelFocus(panelOpen: boolean, setPanelOpen: (open: boolean) => void) {
  const panel = useRef<HTMLElement>(null);
  const before = useRef<HTMLElement | null>(null);
  const dismiss = useCallback(() => {
    setPanelOpen(false);
    if (before.current?.isConnected) before.current.focus();
  }, [setPanelOpen]);
  useEffect(() => {
    if (!panelOpen) return;
    before.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panel.current?.focus();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      // Not an Escape meant for a menu opened from the panel.
      if (event.target instanceof Element && event.target.closest('[role="menu"]')) return;
      event.preventDefault();
      dismiss();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [panelOpen, dismiss]);
  return { panel, dismiss };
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
  const { panel, dismiss } = usePanelFocus(narrow && panelOpen, setPanelOpen);
  useNarrowWatch();
  useSidebarKey();

  if (narrow) {
    return (
      <>
        {panelOpen && (
          <div data-sidebar-backdrop className="fixed inset-0 z-30 bg-overlay animate-fade-in" onClick={dismiss} />
        )}
        <aside
          ref={panel}
          tabIndex={-1}
          data-sidebar-frame
          data-overlay
          data-open={panelOpen}
          className={cx(
            "fixed inset-y-0 left-0 z-40 border-r border-line bg-surface-muted shadow-dialog outline-none duration-200",
            // Visible at once when it opens, so that it can take the focus;
            // hidden only once it has slid out.
            panelOpen ? "transition-transform" : "transition-[transform,visibility]",
          )}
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
