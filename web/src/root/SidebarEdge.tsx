// The thin handle at the sidebar's edge: a drag resizes, a click toggles.
import { useRef, type PointerEvent } from "react";
import { useAppStore } from "../stores/app";
import { moveEdge, pressEdge, releaseEdge, type EdgePress } from "../sidebar/sidebarDrag";
import { toggleSidebar } from "../sidebar/sidebarState";

// The label is the same in every language, like the key caps.
export const EDGE_LABEL = "Toggle Sidebar";

// While resizing, the whole page shows the column cursor and selects no text.
function setResizingLook(on: boolean) {
  document.body.style.cursor = on ? "col-resize" : "";
  document.body.style.userSelect = on ? "none" : "";
}

export function SidebarEdge({ currentWidth, onResize }: { currentWidth: () => number; onResize: (width: number | null) => void }) {
  const press = useRef<EdgePress | null>(null);

  const end = () => {
    press.current = null;
    setResizingLook(false);
  };

  const onPointerDown = (event: PointerEvent<HTMLButtonElement>) => {
    if (event.button !== 0) return;
    press.current = pressEdge(event.clientX, currentWidth());
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };

  const onPointerMove = (event: PointerEvent<HTMLButtonElement>) => {
    if (!press.current) return;
    press.current = moveEdge(press.current, event.clientX);
    if (press.current.resizing) {
      setResizingLook(true);
      onResize(press.current.width);
    }
  };

  const onPointerUp = () => {
    if (!press.current) return;
    const release = releaseEdge(press.current);
    end();
    if (release.kind === "toggle") {
      toggleSidebar();
      return;
    }
    // The setting shows at once, so the local width can go now.
    void useAppStore.getState().update({ sidebarWidth: release.width });
    onResize(null);
  };

  const onPointerCancel = () => {
    if (!press.current) return;
    end();
    onResize(null);
  };

  return (
    <button
      type="button"
      aria-label={EDGE_LABEL}
      title={EDGE_LABEL}
      data-sidebar-edge
      className="absolute inset-y-0 -right-1.5 z-20 w-3 cursor-col-resize after:absolute after:inset-y-0 after:left-1.5 after:w-px hover:after:bg-line-strong focus-visible:after:bg-focus"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
      // Keyboard activation (no pointer press) toggles as well.
      onClick={(event) => {
        if (event.detail === 0) toggleSidebar();
      }}
    />
  );
}
