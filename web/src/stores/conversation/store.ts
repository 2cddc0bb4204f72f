// Stand-in until the conversation store is written: the actions the root and
// the app store call, doing nothing yet.
import { create } from "zustand";
import type { ConversationSummary, SessionUpdate } from "../../backend/types";

export interface ConversationStore {
  hydrate(conversations: ConversationSummary[]): Promise<void>;
  attach(): Promise<void>;
  receive(text: string): void;
  refreshSessions(): Promise<void>;
  follow(update: SessionUpdate): void;
  startNew(): void;
}

export const useConversationStore = create<ConversationStore>()(() => ({
  hydrate: async () => {},
  attach: async () => {},
  receive: () => {},
  refreshSessions: async () => {},
  follow: () => {},
  startNew: () => {},
}));
