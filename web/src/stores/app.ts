// Placeholder until the app store lands on main; main's file replaces it.
import { create } from "zustand";
import type { Settings } from "../backend/types";

export interface AppStore {
  settings: Settings;
  serviceReady: boolean;
}

export const useAppStore = create<AppStore>()(() => ({ settings: {} as Settings, serviceReady: false }));
