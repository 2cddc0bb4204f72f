// The program's events to the window, and the window's full-screen state.
import { bridge } from "./bridge";
import type { SessionUpdate } from "./types";

export type Unlisten = () => void;

function listenTo<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return Promise.resolve(bridge().listen<T>(event, handler));
}

export function onSessionUpdate(handler: (update: SessionUpdate) => void): Promise<Unlisten> {
  return listenTo<SessionUpdate>("session-update", handler);
}

export function onIncomingText(handler: (text: string) => void): Promise<Unlisten> {
  return listenTo<{ text: string }>("incoming-text", (payload) => handler(payload.text));
}

export function onOpenSettings(handler: () => void): Promise<Unlisten> {
  return listenTo<unknown>("open-settings", () => handler());
}

// Whether the saved conversations can be written now, and why not.
export interface SaveState {
  failing: boolean;
  reason: "full" | "read_only" | "permission" | "other" | null;
  detail: string | null;
}

export function onConversationsSaveState(handler: (state: SaveState) => void): Promise<Unlisten> {
  return listenTo<SaveState>("conversations-save-state", handler);
}

export function onSupportUnread(handler: (count: number) => void): Promise<Unlisten> {
  return listenTo<number>("support-unread", handler);
}

// Read once at once, at every resize and once more after resizing settles:
// entering or leaving full screen animates through several sizes.
export const FULLSCREEN_SETTLE_MS = 900;

export function onFullscreen(handler: (fullscreen: boolean) => void): Promise<Unlisten> {
  let settle: ReturnType<typeof setTimeout> | undefined;
  let ended = false;
  const read = () => {
    bridge()
      .invoke<boolean>("is_fullscreen", {})
      .then((value) => {
        if (!ended) handler(value === true);
      })
      .catch(() => {});
  };
  const onResize = () => {
    read();
    if (settle !== undefined) clearTimeout(settle);
    settle = setTimeout(read, FULLSCREEN_SETTLE_MS);
  };
  read();
  window.addEventListener("resize", onResize);
  return Promise.resolve(() => {
    ended = true;
    window.removeEventListener("resize", onResize);
    if (settle !== undefined) clearTimeout(settle);
  });
}
