// What the parts of the conversation store share: its get and set, the
// settings it reads, the step cache, and the switch counter.
import type { StoreApi } from "zustand";
import type { Settings } from "../../backend/types";
import { indexOfId } from "./messageKinds";
import type { ConversationStore } from "./state";
import type { StepCache } from "./stepCache";
import type { ConversationMessage } from "./types";

export type Get = StoreApi<ConversationStore>["getState"];
export type Set = StoreApi<ConversationStore>["setState"];

export interface StoreAccess {
  get: Get;
  set: Set;
  settings: () => Settings;
  stepCache: StepCache;
  // Raised by every switch: a translation or update begun before it writes nothing.
  switches: { count: number };
}

export function languages(access: StoreAccess) {
  const { aiLanguage, nativeLanguage } = access.settings();
  return { aiLanguage, nativeLanguage };
}

// From the end: the messages asked for are mostly the newest of a long list.
export function findMessage(get: Get, id: string): ConversationMessage | undefined {
  const { messages } = get();
  const at = indexOfId(messages, id);
  return at < 0 ? undefined : messages[at];
}

// The list stays as it is when the message does: nothing is drawn again.
export function patchMessage(set: Set, id: string, change: (m: ConversationMessage) => ConversationMessage): void {
  set((s) => {
    const at = indexOfId(s.messages, id);
    if (at < 0) return s;
    const next = change(s.messages[at]);
    if (next === s.messages[at]) return s;
    const messages = s.messages.slice();
    messages[at] = next;
    return { messages };
  });
}

export const ignore = () => {};
