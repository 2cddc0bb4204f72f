// A stand-in for window.kavoBridge: answers commands from a table of
// handlers (a thrown value is the command's rejection) and lets a test push
// events.
import type { BootstrapView, Settings } from "../backend/types";

export interface FakeCall {
  name: string;
  args: Record<string, unknown>;
}

export type Handlers = Record<string, (args: Record<string, unknown>) => unknown>;

export function installFakeBridge(handlers: Handlers) {
  const calls: FakeCall[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  window.kavoBridge = {
    invoke: ((name: string, args: Record<string, unknown> = {}) => {
      calls.push({ name, args });
      const handler = handlers[name];
      if (!handler) return Promise.reject(`Command ${name} not found`);
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    }) as never,
    Channel: class {
      onmessage: (message: unknown) => void = () => {};
    } as never,
    listen: ((event: string, handler: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    }) as never,
  };
  return {
    calls,
    named: (name: string) => calls.filter((call) => call.name === name),
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    remove() {
      delete window.kavoBridge;
    },
  };
}

export const sampleSettings: Settings = {
  nativeLanguage: "ko",
  aiLanguage: "en",
  interfaceLanguage: "auto",
  provider: "hosted",
  serviceUrl: "",
  serviceModel: "",
  model: "",
  copiesTranslation: true,
  showsOriginals: false,
  staysOnTop: false,
  followsSessions: false,
  opensAtLogin: false,
  shortcuts: { toggleWindow: "Control+Alt+C", showSelection: "Control+Alt+N" },
  hasCompletedSetup: true,
};

export function sampleBootstrap(overrides: Partial<BootstrapView> = {}): BootstrapView {
  return {
    interfaceLanguage: "ko",
    hasApiKey: false,
    serviceReady: true,
    settings: sampleSettings,
    languages: [
      { code: "en", englishName: "English", nativeName: "English" },
      { code: "ko", englishName: "Korean", nativeName: "한국어" },
    ],
    models: [],
    platform: "macos",
    version: "0.1.1",
    devBuild: false,
    checksForUpdates: true,
    conversations: [],
    openSettings: false,
    incomingText: null,
    ...overrides,
  };
}
