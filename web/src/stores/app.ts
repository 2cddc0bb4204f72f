// The app's own state: settings, the account, the window, the settings dialog.
import { create } from "zustand";
import { backend, toCommandError, type CommandError } from "../backend";
import type { AccountView, Language, Settings, SettingsView } from "../backend/types";
import { readSettingsFrom } from "./conversation/settingsSource";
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
  // undefined until the first answer, and while a saved sign-in cannot be
  // checked; null when signed out.
  account: AccountView | null | undefined;
  // Why the last look at the account failed (the service unreachable, say);
  // null once it answers.
  accountFailure: CommandError | null;
  fullscreen: boolean;
  settingsOpen: boolean;
  settingsPage: string | null;
  // Why the last change of the settings was not kept; null once one is saved.
  settingsFailure: CommandError | null;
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
  accountFailure: null,
  fullscreen: false,
  settingsOpen: false,
  settingsPage: null,
  settingsFailure: null,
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
      set({ ...fromSettingsView(await backend.updateSettings(merged)), settingsFailure: null });
    } catch (error) {
      // The program goes on with the old record too: the file still holds it.
      const failure = toCommandError(error);
      console.error("Could not save settings", failure);
      set({ settings: previous, settingsFailure: failure });
      return;
    }
    if (changes.followsSessions === true && !previous.followsSessions) void useConversationStore.getState().attach();
    // Translations made in the language left count as not translated.
    if (changes.nativeLanguage !== undefined && changes.nativeLanguage !== previous.nativeLanguage)
      useConversationStore.getState().languageChanged();
  },

  async setApiKey(key) {
    set(fromSettingsView(await backend.setApiKey(key)));
  },

  async refreshAccount() {
    try {
      const account = await backend.account();
      set((state) => ({
        account,
        accountFailure: null,
        serviceReady: state.settings.provider === "hosted" ? account !== null : state.serviceReady,
      }));
    } catch (error) {
      const failure = toCommandError(error);
      console.warn("Could not refresh the account", failure);
      // A saved sign-in that cannot be checked is not a signed-out computer:
      // the account stays unknown and the failure is shown instead.
      const { account, serviceReady, settings } = get();
      const signInSaved = settings.provider === "hosted" && serviceReady;
      set({ accountFailure: failure, ...(account === undefined && !signInSaved ? { account: null } : {}) });
    }
  },

  signedIn(account) {
    set((state) => ({ account, accountFailure: null, serviceReady: state.settings.provider === "hosted" ? true : state.serviceReady }));
  },

  async signOut() {
    await backend.signOut();
    set((state) => ({ account: null, accountFailure: null, serviceReady: state.settings.provider === "hosted" ? false : state.serviceReady }));
  },

  showSettings(open, page = null) {
    const { settingsOpen, ready, settings } = get();
    set({ settingsOpen: open, settingsPage: page ?? null, ...(open && !settingsOpen ? { settingsFailure: null } : {}) });
    // Closing the dialog the first time marks the setup done.
    if (settingsOpen && !open && ready && !settings.hasCompletedSetup) void get().update({ hasCompletedSetup: true });
  },

  setFullscreen(fullscreen) {
    set({ fullscreen });
  },
}));

// The conversation store reads the settings through this, not through an import of this store.
readSettingsFrom(() => useAppStore.getState().settings);
