// The root: loads the app, listens to the program, runs the timers and the
// window's keys, and lays the screens out.
import { useEffect, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import {
  onConversationsSaveState,
  onFullscreen,
  onIncomingText,
  onOpenSettings,
  onServiceAnswersAgain,
  onSessionUpdate,
  onSupportUnread,
  type Unlisten,
} from "./backend";
import { ConversationView } from "./conversation/ConversationView";
import { SidebarFrame } from "./root/SidebarFrame";
import { Sidebar } from "./sidebar/Sidebar";
import { Header } from "./header/Header";
import { Notices } from "./notices/Notices";
import { SaveFailureNotice } from "./notices/SaveFailureNotice";
import { SettingsFailureNotice } from "./notices/SettingsFailureNotice";
import { OpenFailureNotice } from "./notices/OpenFailureNotice";
import { RootComposer } from "./composer/RootComposer";
import { accountAnswered } from "./root/accountAnswered";
import { StartFailure } from "./root/StartFailure";
import { throttledFocus } from "./root/focusRefresh";
import { windowShortcut } from "./root/shortcuts";
import { SettingsDialog } from "./settings/SettingsDialog";
import { useAppStore } from "./stores/app";
import { useConversationStore } from "./stores/conversation/store";
import { useSaveStateStore } from "./stores/saveState";
import { useSupportStore } from "./stores/support";
import { SupportDialog } from "./support/SupportDialog";
import { useUnreadOnSignIn } from "./support/useUnreadOnSignIn";
import { TooltipProvider } from "./ui";
import { UpdateDialog } from "./update/UpdateDialog";
import { useUpdateChecks } from "./update/useUpdateChecks";

export const SESSION_REFRESH_MS = 5_000;

// Listens for the window's lifetime; a listener that arrives after the root
// is gone ends at once.
function useListener(listen: () => Promise<Unlisten>) {
  useEffect(() => {
    let unlisten: Unlisten | null = null;
    let gone = false;
    listen().then((end) => {
      if (gone) end();
      else unlisten = end;
    });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);
}

function focusMessageBox() {
  document.querySelector<HTMLTextAreaElement>("textarea[data-message-box]")?.focus();
}

function useLoad(): boolean {
  const started = useRef(false);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    // The rejection stays unhandled on purpose: it reaches the log that way.
    void useAppStore
      .getState()
      .load()
      .catch((error: unknown) => {
        setFailed(true);
        return Promise.reject(error);
      });
  }, []);
  return failed;
}

function useProgramEvents() {
  useListener(() => onIncomingText((text) => useConversationStore.getState().receive(text)));
  useListener(() => onOpenSettings(() => useAppStore.getState().showSettings(true)));
  useListener(() => onSessionUpdate((update) => useConversationStore.getState().follow(update)));
  useListener(() => onFullscreen((fullscreen) => useAppStore.getState().setFullscreen(fullscreen)));
  useListener(() => onSupportUnread((count) => useSupportStore.getState().setUnread(count)));
  useListener(() => onConversationsSaveState((state) => useSaveStateStore.getState().set(state)));
}

function useFocusRefresh() {
  useEffect(() => {
    const onFocus = throttledFocus(() => {
      void useAppStore
        .getState()
        .refreshAccount()
        .then(() => useSupportStore.getState().refreshUnread());
    });
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);
}

// Translations that failed signed out or out of reach go again, without a
// click: at a sign-in, and whenever a call of the service gets through again.
function useRetryWhenAccountAnswers() {
  useEffect(() => {
    const retry = () => useConversationStore.getState().retryWaitingForAccount();
    const stopAccount = useAppStore.subscribe((state, previous) => {
      if (accountAnswered(state, previous)) retry();
    });
    const stopService = onServiceAnswersAgain(retry);
    return () => {
      stopAccount();
      stopService();
    };
  }, []);
}

function useSessionRefresh(ready: boolean) {
  useEffect(() => {
    if (!ready) return;
    const timer = setInterval(() => {
      if (useAppStore.getState().settings.followsSessions) void useConversationStore.getState().refreshSessions();
    }, SESSION_REFRESH_MS);
    return () => clearInterval(timer);
  }, [ready]);
}

function useWindowKeys() {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const shortcut = windowShortcut(event);
      if (!shortcut) return;
      event.preventDefault();
      const app = useAppStore.getState();
      if (!app.ready) return;
      if (shortcut === "newSession") {
        void Promise.resolve(useConversationStore.getState().startNew()).then(() =>
          requestAnimationFrame(focusMessageBox),
        );
      } else if (shortcut === "toggleOriginals") {
        void app.update({ showsOriginals: !app.settings.showsOriginals });
      } else {
        app.showSettings(true);
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}

export function App() {
  const failed = useLoad();
  const { ready, interfaceLanguage, settingsOpen } = useAppStore(
    useShallow((s) => ({ ready: s.ready, interfaceLanguage: s.interfaceLanguage, settingsOpen: s.settingsOpen })),
  );

  useEffect(() => {
    document.documentElement.lang = interfaceLanguage;
  }, [interfaceLanguage]);
  useProgramEvents();
  useFocusRefresh();
  useSessionRefresh(ready);
  useWindowKeys();
  useUnreadOnSignIn();
  useRetryWhenAccountAnswers();
  useUpdateChecks(ready);

  if (!ready) return failed ? <StartFailure /> : null;

  return (
    <TooltipProvider>
      <div data-app-root data-settings-open={settingsOpen} className="flex h-full overflow-hidden bg-bg text-fg">
        <SidebarFrame><Sidebar /></SidebarFrame>
        {/* Sized by the window, never by its content: a change inside is laid out
            on its own, where WebKit lays out and repaints the whole window otherwise. */}
        <main className="flex min-w-0 flex-1 flex-col [contain:size_layout]">
          <Header />
          <SettingsFailureNotice />
          <SaveFailureNotice />
          <OpenFailureNotice />
          <Notices />
          <ConversationView />
          <RootComposer />
        </main>
        <SettingsDialog />
        <SupportDialog />
        <UpdateDialog />
      </div>
    </TooltipProvider>
  );
}
