// Test helpers: the passages drawn inside a conversation with recorded
// actions, a fake picture cache and the app's languages.
import type { ReactElement } from "react";
import { render } from "@testing-library/react";
import { vi } from "vitest";
import type { Session } from "../backend/types";
import { initialAppState, useAppStore } from "../stores/app";
import { sampleSettings } from "../test/fakeBridge";
import { TooltipProvider } from "../ui";
import { createPictureCache, type PictureLoader } from "./pictureCache";
import { ConversationScopeProvider, type ConversationActions } from "./scope";

export function fakeActions(): ConversationActions & Record<keyof ConversationActions, ReturnType<typeof vi.fn>> {
  return {
    copy: vi.fn(),
    retry: vi.fn(),
    remove: vi.fn(),
    translateHistory: vi.fn(),
    answerInOwnWords: vi.fn(),
  };
}

export function setApp(interfaceLanguage = "en", settings: Partial<typeof sampleSettings> = {}) {
  useAppStore.setState({
    ...initialAppState,
    ready: true,
    interfaceLanguage,
    platform: "linux",
    settings: { ...sampleSettings, nativeLanguage: "ko", aiLanguage: "en", ...settings },
    languages: [
      { code: "en", englishName: "English", nativeName: "English" },
      { code: "ko", englishName: "Korean", nativeName: "한국어" },
    ],
  });
}

export const claudeSession: Session = { agent: "claude-code", id: "s1", title: "Build", project: "kavo" };

export interface ScopeOptions {
  session?: Session | null;
  app?: string;
  actions?: ConversationActions;
  load?: PictureLoader;
}

export function renderInScope(ui: ReactElement, options: ScopeOptions = {}) {
  const actions = options.actions ?? fakeActions();
  const pictures = createPictureCache(options.load ?? (async () => null));
  const value = { session: options.session === undefined ? claudeSession : options.session, app: options.app, actions, pictures };
  // The new-session page holds the message box, whose buttons have tooltips.
  const wrap = (node: ReactElement) => (
    <TooltipProvider>
      <ConversationScopeProvider value={value}>{node}</ConversationScopeProvider>
    </TooltipProvider>
  );
  const result = render(wrap(ui));
  return {
    ...result,
    actions,
    rerenderInScope: (next: ReactElement) =>
      result.rerender(wrap(next)),
  };
}
