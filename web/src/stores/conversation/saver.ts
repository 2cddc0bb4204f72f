// Keeping the shown conversation saved, and deleting saved conversations.
import { backend, toCommandError } from "../../backend";
import type { StoreAccess } from "./access";
import { nowText } from "./messageKinds";
import { conversationToSave, savedMessage, summaryOf, withSummaryFirst } from "./saving";
import { conversationTitle } from "./title";
import type { ConversationMessage } from "./types";

export interface Saver {
  // Saves the shown conversation as it stands, translations under way left out.
  saveCurrent(): void;
  deleteConversation(id: string): void;
  // Takes merged drafts out of the conversation they were written in.
  removeMerged(id: string, messages: ConversationMessage[], used: Set<string>): void;
}

export function createSaver({ get, set }: StoreAccess, settled: (m: ConversationMessage) => ConversationMessage): Saver {
  function saveCurrent(): void {
    const { id, session, messages } = get();
    const conversation = conversationToSave(id, session, messages.map(settled), nowText());
    if (!conversation) return;
    set((s) => ({ recents: withSummaryFirst(s.recents, summaryOf(conversation)) }));
    backend.saveConversation(conversation).catch((error) => console.error("Could not save the conversation", toCommandError(error)));
  }

  function deleteConversation(id: string): void {
    set((s) => ({ recents: s.recents.filter((r) => r.id !== id) }));
    backend.removeConversation(id).catch((error) => console.error("Could not delete the conversation", toCommandError(error)));
  }

  function removeMerged(id: string, messages: ConversationMessage[], used: Set<string>): void {
    if (!messages.some((m) => used.has(m.id))) return;
    const remaining = messages.filter((m) => !used.has(m.id));
    const summary = get().recents.find((r) => r.id === id);
    if (remaining.length === 0 || !summary) {
      deleteConversation(id);
      return;
    }
    const title = conversationTitle(null, remaining);
    set((s) => ({ recents: s.recents.map((r) => (r.id === id ? { ...r, title } : r)) }));
    backend
      .saveConversation({ id, title, updated: summary.updated, messages: remaining.map(savedMessage), session: null })
      .catch((error) => console.error("Could not save the conversation", toCommandError(error)));
  }

  return { saveCurrent, deleteConversation, removeMerged };
}
