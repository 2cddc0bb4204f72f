// Whether the support dialog is open and how many replies are unread.
import { create } from "zustand";
import { backend } from "../backend";
import { useAppStore } from "./app";

export interface SupportState {
  open: boolean;
  unread: number;
}

export interface SupportActions {
  show(open: boolean): void;
  setUnread(count: number): void;
  refreshUnread(): Promise<void>;
}

export type SupportStore = SupportState & SupportActions;

export const initialSupportState: SupportState = { open: false, unread: 0 };

export const useSupportStore = create<SupportStore>()((set) => ({
  ...initialSupportState,

  show(open) {
    set({ open });
  },

  setUnread(count) {
    set({ unread: count });
  },

  async refreshUnread() {
    const { account } = useAppStore.getState();
    if (account === null) {
      set({ unread: 0 });
      return;
    }
    // Unknown while the service is out of reach: the count stays as it was.
    if (account === undefined) return;
    try {
      set({ unread: await backend.supportUnread() });
    } catch {
      // The count stays as it was; the next focus or event brings it.
    }
  },
}));
