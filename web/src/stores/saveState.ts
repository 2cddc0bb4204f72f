// Whether the saved conversations are being written: the program tells each
// change, and is asked once when the window starts (it may have failed before).
import { create } from "zustand";
import { backend, type SaveState } from "../backend";

export interface SaveStateActions {
  set(state: SaveState): void;
  refresh(): Promise<void>;
}

export type SaveStateStore = { state: SaveState; told: number } & SaveStateActions;

export const initialSaveState: SaveState = { failing: false, reason: null, detail: null };

export const useSaveStateStore = create<SaveStateStore>()((set, get) => ({
  state: initialSaveState,
  // Events taken so far: an answer asked before one of them is older than it.
  told: 0,

  set(state) {
    set({ state, told: get().told + 1 });
  },

  async refresh() {
    const before = get().told;
    try {
      const state = await backend.conversationsSaveState();
      if (get().told === before && state) set({ state });
    } catch {
      // The next change is told anyway.
    }
  },
}));
