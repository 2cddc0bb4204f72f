// Keeping the shown conversation saved, and deleting saved conversations.
// The program keeps what it was sent: after the first save (or a load) of a
// conversation, a save sends only the messages that changed.
import { backend, toCommandError } from "../../backend";
import type { Conversation } from "../../backend/types";
import type { StoreAccess } from "./access";
import { nowText } from "./messageKinds";
import { afterSave, changesToSave, sentConversation, type SentConversation } from "./savedChanges";
import { keptForSaving, savedMessage, summaryOf, withSummaryFirst } from "./saving";
import { conversationTitle } from "./title";
import type { ConversationMessage } from "./types";

export interface Saver {
  // Saves the shown conversation as it stands, translations under way left out.
  saveCurrent(): void;
  // The shown conversation's messages as the program has them saved (just loaded).
  saved(id: string, messages: ConversationMessage[]): void;
  deleteConversation(id: string): void;
  // Takes merged drafts out of the conversation they were written in.
  removeMerged(id: string, messages: ConversationMessage[], used: Set<string>): void;
}

export function createSaver({ get, set }: StoreAccess, settled: (m: ConversationMessage) => ConversationMessage): Saver {
  let sent: SentConversation | null = null;
  const failed = (error: unknown) => console.error("Could not save the conversation", toCommandError(error));

  function saveCurrent(): void {
    const { id, session, messages } = get();
    const kept = keptForSaving(messages, settled);
    if (kept.length === 0) return;
    const head: Conversation = { id, title: conversationTitle(session, kept), updated: nowText(), messages: [], session };
    set((s) => ({ recents: withSummaryFirst(s.recents, summaryOf(head)) }));
    const save = changesToSave(sent, id, kept);
    const after = afterSave(sent, id, kept, save);
    sent = after;
    if (save.kind === "whole") {
      backend.saveConversation({ ...head, messages: kept.map(savedMessage) }).catch((error) => {
        if (sent === after) sent = null;
        failed(error);
      });
      return;
    }
    backend.updateConversation({ ...head, messages: save.messages.map(savedMessage) }, save.removed, save.order).catch((error) => {
      // The program holds another state of it than this page thinks (the
      // file was removed, say): the whole conversation goes next.
      if (sent?.id === id) sent = null;
      if (toCommandError(error).code === "missing" && get().id === id) saveCurrent();
      else failed(error);
    });
  }

  function saved(id: string, messages: ConversationMessage[]): void {
    sent = sentConversation(id, messages);
  }

  function deleteConversation(id: string): void {
    if (sent?.id === id) sent = null;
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
    if (sent?.id === id) sent = null;
    const title = conversationTitle(null, remaining);
    set((s) => ({ recents: s.recents.map((r) => (r.id === id ? { ...r, title } : r)) }));
    backend
      .saveConversation({ id, title, updated: summary.updated, messages: remaining.map(savedMessage), session: null })
      .catch(failed);
  }

  return { saveCurrent, saved, deleteConversation, removeMerged };
}
