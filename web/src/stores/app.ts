// The app's own state: settings, the account, the window, the settings dialog.
import { create } from "zustand";
import { backend, toCommandError } from "../backend";
import type { AccountView, Language, Settings, SettingsView } from "../backend/types";
import { useConversationStore } from "./conversation/store";

export interface AppState {
  ready: boolean;
  settings: Settings;
  interfaceLanguage: string;
  hasApiKey: boolean;
  serviceReady: boolean;
  languages: Language[];
  models: string[];
  platform: string;
  version: string;
  devBuild: boolean;
  checksForUpdates: boolean;
  // undefined until the first answer (or failure); null when signed out.
  account: AccountView | null | undefined;
  fullscreen: boolean;
  settingsOpen: boolean;
  settingsPage: string | null;
}

export interface AppActions {
  load(): Promise<void>;
  update(changes: Partial<Settings>): Promise<void>;
  setApiKey(key: string): Promise<void>;
  refreshAccount(): Promise<void>;
  signedIn(account: AccountView): void;
  signOut(): Promise<void>;
  showSettings(open: boolean, page?: string | null): void;
  setFullscreen(fullscreen: boolean): void;
}

export type AppStore = AppState & AppActions;

export const initialAppState: AppState = {
  ready: false,
  settings: {} as Settings,
  interfaceLanguage: "en",
  hasApiKey: false,
  serviceReady: false,
  languages: [],
  models: [],
  platform: "",
  version: "",
  devBuild: false,
  checksForUpdates: false,
  account: undefined,
  fullscreen: false,
  settingsOpen: false,
  settingsPage: null,
};

function fromSettingsView(view: SettingsView): Pick<AppState, "interfaceLanguage" | "hasApiKey" | "serviceReady" | "settings"> {
  return {
    interfaceLanguage: view.interfaceLanguage,
    hasApiKey: view.hasApiKey,
    serviceReady: view.serviceReady,
    settings: view.settings,
  };
}

export const useAppStore = create<AppStore>()((set, get) => ({
  ...initialAppState,

  async load() {
    const view = await backend.bootstrap();
    // The first run, and a settings item chosen while no window existed.
    const opensSettings = view.openSettings || !view.settings.hasCompletedSetup;
    set({
      ...fromSettingsView(view),
      languages: view.languages,
      models: view.models,
      platform: view.platform,
      version: view.version,
      devBuild: view.devBuild,
      checksForUpdates: view.checksForUpdates,
      ready: true,
      ...(opensSettings ? { settingsOpen: true, settingsPage: null } : {}),
    });
    void get().refreshAccount();
    const conversation = useConversationStore.getState();
    await conversation.hydrate(view.conversations);
    await conversation.attach();
    if (view.incomingText != null) conversation.receive(view.incomingText);
  },

  async update(changes) {
    const previous = get().settings;
    const merged: Settings = { ...previous, ...changes };
    set({ settings: merged });
    try {
      set(fromSettingsView(await backend.updateSettings(merged)));
    } catch (error) {
      console.error("Could not save settings", toCommandError(error));
      set({ settings: previous });
      return;
    }
    if (changes.followsSessions === true && !previous.followsSessions) void useConversationStore.getState().attach();
  },

  async setApiKey(key) {
    set(fromSettingsView(await backend.setApiKey(key)));
  },

  async refreshAccount() {
    try {
      const account = await backend.account();
      set((state) => ({
        account,
        serviceReady: state.settings.provider === "hosted" ? account !== null : state.serviceReady,
      }));
    } catch (error) {
      console.warn("Could not refresh the account", toCommandError(error));
      if (get().account === undefined) set({ account: null });
    }
  },

  signedIn(account) {
    set((state) => ({ account, serviceReady: state.settings.provider === "hosted" ? true : state.serviceReady }));
  },

  async signOut() {
    await backend.signOut();
    set((state) => ({ account: null, serviceReady: state.settings.provider === "hosted" ? false : state.serviceReady }));
  },

  showSettings(open, page = null) {
    const { settingsOpen, ready, settings } = get();
    set({ settingsOpen: open, settingsPage: page ?? null });
    // Closing the dialog the first time marks the setup done.
    if (settingsOpen && !open && ready && !settings.hasCompletedSetup) void get().update({ hasCompletedSetup: true });
  },

  setFullscreen(fullscreen) {
    set({ fullscreen });
  },
}));
