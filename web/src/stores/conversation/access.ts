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

export function patchMessage(set: Set, id: string, change: (m: ConversationMessage) => ConversationMessage): void {
  set((s) => ({ messages: s.messages.map((m) => (m.id === id ? change(m) : m)) }));
}

export const ignore = () => {};
