// The sidebar's window-dependent state: whether the window is narrow (the
// sidebar is then an overlay panel), whether that panel is open, and the
// toggle that Ctrl+B, the edge and the header's button share.
import { useEffect } from "react";
import { create } from "zustand";
import { useAppStore } from "../stores/app";

export const NARROW_WIDTH = 768;

interface SidebarState {
  narrow: boolean;
  panelOpen: boolean;
  setPanelOpen(open: boolean): void;
}

const isNarrow = () => typeof window !== "undefined" && window.innerWidth < NARROW_WIDTH;

export const useSidebarState = create<SidebarState>()((set) => ({
  narrow: isNarrow(),
  panelOpen: false,
  setPanelOpen: (panelOpen) => set({ panelOpen }),
}));

// Re-evaluated only when the window crosses the width; the panel starts closed.
export function useNarrowWatch(): void {
  useEffect(() => {
    const check = () => {
      const narrow = isNarrow();
      if (narrow !== useSidebarState.getState().narrow) useSidebarState.setState({ narrow, panelOpen: false });
    };
    check();
    window.addEventListener("resize", check);
    return () => window.removeEventListener("resize", check);
  }, []);
}

export function sidebarOpen(showsSidebar: boolean | null | undefined): boolean {
  return showsSidebar !== false;
}

// In a narrow window the panel opens and closes without touching the setting.
export function toggleSidebar(): void {
  const { narrow, panelOpen, setPanelOpen } = useSidebarState.getState();
  if (narrow) {
    setPanelOpen(!panelOpen);
    return;
  }
  const app = useAppStore.getState();
  void app.update({ showsSidebar: !sidebarOpen(app.settings.showsSidebar) });
}

export function showSidebar(): void {
  if (useSidebarState.getState().narrow) useSidebarState.getState().setPanelOpen(true);
  else void useAppStore.getState().update({ showsSidebar: true });
}

// Choosing something in the panel closes it.
export function closePanel(): void {
  if (useSidebarState.getState().narrow) useSidebarState.getState().setPanelOpen(false);
}

export function isSidebarKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): boolean {
  return (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "b";
}

export function focusMessageBox(): void {
  document.querySelector<HTMLTextAreaElement>("textarea[data-message-box]")?.focus();
}
