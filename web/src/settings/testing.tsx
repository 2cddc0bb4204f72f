// Shared set-up of the settings and account tests: the app store as after
// bootstrap, a fake bridge, and the kit's providers.
import { cleanup, render } from "@testing-library/react";
import type { ReactElement } from "react";
import type { AccountView, Settings } from "../backend/types";
import { initialAppState, useAppStore, type AppState } from "../stores/app";
import { installFakeBridge, sampleSettings, type Handlers } from "../test/fakeBridge";
import { TooltipProvider } from "../ui";
import { forgetSentCode } from "../account/sentCode";
import { forgetCountdowns } from "../account/useCountdown";

export const languages = [
  { code: "en", englishName: "English", nativeName: "English" },
  { code: "ja", englishName: "Japanese", nativeName: "日本語" },
  { code: "ko", englishName: "Korean", nativeName: "한국어" },
];

export const sampleAccount: AccountView = {
  id: "acc-1",
  email: "ann@example.com",
  nickname: "ann",
  hasPassword: true,
  banned: false,
  bannedReason: null,
};

export function appState(changes: Omit<Partial<AppState>, "settings"> & { settings?: Partial<Settings> } = {}) {
  const { settings, ...rest } = changes;
  useAppStore.setState({
    ...initialAppState,
    ready: true,
    platform: "linux",
    version: "0.1.1",
    languages,
    interfaceLanguage: "en",
    serviceReady: true,
    account: null,
    ...rest,
    settings: { ...sampleSettings, ...settings },
  });
}

// Answers update_settings as the program does: the settings taken as sent.
export function fakeProgram(handlers: Handlers = {}) {
  return installFakeBridge({
    update_settings: ({ settings }) => ({ interfaceLanguage: "en", hasApiKey: false, serviceReady: true, settings }),
    pause_shortcuts: () => null,
    accessibility_status: () => "granted",
    usage: () => ({ today: { requests: 0, sent: 0, received: 0 }, month: { requests: 0, sent: 0, received: 0 } }),
    account_status: () => useAppStore.getState().account ?? null,
    list_devices: () => [],
    ...handlers,
  });
}

export const renderWithKit = (ui: ReactElement) => render(ui, { wrapper: TooltipProvider });

// Unmounts before the bridge goes, so that leaving screens still reach it.
export function tearDown(bridge: { remove(): void } | undefined) {
  cleanup();
  bridge?.remove();
  forgetCountdowns();
  forgetSentCode();
}
