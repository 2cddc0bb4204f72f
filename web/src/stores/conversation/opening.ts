// Showing a saved conversation, a listed session or the draft conversation.
import { backend, toCommandError } from "../../backend";
import type { Conversation } from "../../backend/types";
import type { StoreAccess } from "./access";
import { NEW_SESSION_ID } from "./constants";
import { isYoung } from "./messageKinds";
import type { Saver } from "./saver";
import { loadedMessages } from "./saving";
import type { Switching } from "./switching";
import type { ConversationMessage } from "./types";

export interface Opening {
  // The draft conversation's messages of the last 12 hours.
  loadDrafts(): Promise<ConversationMessage[]>;
  openDraft(): Promise<void>;
  openConversation(id: string): Promise<void>;
}

export function createOpening({ get }: StoreAccess, saver: Saver, switching: Switching): Opening {
  const { stop, switchConversation } = switching;

  async function loadDrafts(): Promise<ConversationMessage[]> {
    if (!get().recents.some((r) => r.id === NEW_SESSION_ID)) return [];
    try {
      const saved = await backend.loadConversation(NEW_SESSION_ID);
      const now = Date.now();
      return loadedMessages(saved.messages).filter((m) => isYoung(m, now));
    } catch {
      return [];
    }
  }

  async function openDraft(): Promise<void> {
    const drafts = await loadDrafts();
    stop();
    saver.saveCurrent();
    if (drafts.length === 0) saver.deleteConversation(NEW_SESSION_ID);
    switchConversation({ id: NEW_SESSION_ID, session: null, messages: drafts });
  }

  function showLoaded(conversation: Conversation): void {
    stop();
    saver.saveCurrent();
    const session = conversation.session ?? null;
    switchConversation({
      id: conversation.id,
      session,
      messages: loadedMessages(conversation.messages),
      agent: session?.agent,
    });
  }

  async function openConversation(id: string): Promise<void> {
    if (get().id === id) return;
    let loaded: Conversation;
    try {
      loaded = await backend.loadConversation(id);
    } catch (error) {
      const listed = get().listed.find((l) => l.conversationId === id);
      if (toCommandError(error).code !== "missing" || !listed) throw error;
      stop();
      saver.saveCurrent();
      switchConversation({ id, session: listed.session, messages: [], agent: listed.session.agent });
      return;
    }
    showLoaded(loaded);
  }

  return { loadDrafts, openDraft, openConversation };
}
