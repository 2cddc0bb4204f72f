// Keeping the shown conversation saved, and deleting saved conversations.
// The program keeps what it was sent: after the first save (or a load) of a
// conversation, a save sends only the messages that changed. A long
// conversation sent whole goes in parts, each in a task of its own once the
// one before is answered: no part holds the page long, and a load the user
// asks for meanwhile goes ahead of the rest. Saves and removals go out in
// order behind them. (Until its last part lands the program holds the first
// parts only, so a conversation the program may hold an older copy of goes
// at once.)
import { backend, toCommandError } from "../../backend";
import type { Conversation } from "../../backend/types";
import type { StoreAccess } from "./access";
import type { LeftConversations } from "./leftConversation";
import { nowText } from "./messageKinds";
import { afterSave, changesToSave, sentConversation, type SentConversation } from "./savedChanges";
import { saveParts } from "./saveParts";
import { keptForSaving, savedMessage, summaryOf, withSummaryFirst } from "./saving";
import { conversationTitle } from "./title";
import type { ConversationMessage } from "./types";

export interface Saver {
  // Saves the shown conversation as it stands, translations under way left out.
  saveCurrent(): void;
  // The shown conversation's messages as the program has them saved (just loaded).
  saved(id: string, messages: ConversationMessage[]): void;
  // What the program holds of a conversation as this page last saved it,
  // while it is the one shown.
  held(id: string): SentConversation | null;
  // Shown again: the program holds it as `state` says, unless a save of it
  // failed since; else its next save goes whole.
  resume(id: string, state: SentConversation | null): void;
  deleteConversation(id: string): void;
  // Takes merged drafts out of the conversation they were written in.
  removeMerged(id: string, messages: ConversationMessage[], used: Set<string>): void;
}

export function createSaver(
  { get, set }: StoreAccess,
  settled: (m: ConversationMessage) => ConversationMessage,
  left: Pick<LeftConversations, "forget">,
): Saver {
  let sent: SentConversation | null = null;
  // The conversations a save failed for since the last whole one: what this
  // page thought the program holds of them is not known.
  const unsure = new Set<string>();
  const failed = (error: unknown) => console.error("Could not save the conversation", toCommandError(error));

  // Commands waiting behind the parts of a whole save; none while no parts go.
  const waiting: (() => void)[] = [];
  let partsGoing = false;
  // Raised when a conversation is deleted: its parts still to go are dropped.
  const deletions = new Map<string, number>();
  function inOrder(send: () => void): void {
    if (partsGoing) waiting.push(send);
    else send();
  }
  function nextTask(): Promise<void> {
    return new Promise((resolve) => setTimeout(resolve, 0));
  }
  function sendParts(head: Conversation, parts: ConversationMessage[][], onFailure: (error: unknown) => void): void {
    partsGoing = true;
    const deleted = deletions.get(head.id) ?? 0;
    void (async () => {
      try {
        await backend.saveConversation({ ...head, messages: parts[0].map(savedMessage) });
        for (const part of parts.slice(1)) {
          await nextTask();
          if ((deletions.get(head.id) ?? 0) !== deleted) return;
          await backend.updateConversation({ ...head, messages: part.map(savedMessage) }, [], null);
        }
      } catch (error) {
        onFailure(error);
      } finally {
        partsGoing = false;
        while (!partsGoing && waiting.length > 0) waiting.shift()!();
      }
    })();
  }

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
      // After a failed save the program may hold an older copy: it is
      // replaced in one step, never by the first part alone.
      const atOnce = unsure.has(id);
      unsure.delete(id);
      const onFailure = (error: unknown) => {
        unsure.add(id);
        if (sent === after) sent = null;
        failed(error);
      };
      const parts = atOnce ? [kept] : saveParts(kept);
      inOrder(() => {
        if (parts.length > 1) sendParts(head, parts, onFailure);
        else backend.saveConversation({ ...head, messages: kept.map(savedMessage) }).catch(onFailure);
      });
      return;
    }
    const changed = save.messages.map(savedMessage);
    inOrder(() =>
      backend.updateConversation({ ...head, messages: changed }, save.removed, save.order).catch((error) => {
        // The program holds another state of it than this page thinks (the
        // file was removed, say): the whole conversation goes next, in parts
        // when the program holds none of it.
        const again = toCommandError(error).code === "missing" && get().id === id;
        if (again) unsure.delete(id);
        else unsure.add(id);
        if (sent?.id === id) sent = null;
        if (again) saveCurrent();
        else failed(error);
      }),
    );
  }

  function saved(id: string, messages: ConversationMessage[]): void {
    unsure.delete(id);
    sent = sentConversation(id, messages);
  }

  function held(id: string): SentConversation | null {
    return sent?.id === id ? sent : null;
  }

  function resume(id: string, state: SentConversation | null): void {
    if (state && state.id === id && !unsure.has(id)) sent = state;
  }

  function deleteConversation(id: string): void {
    left.forget(id);
    if (sent?.id === id) sent = null;
    deletions.set(id, (deletions.get(id) ?? 0) + 1);
    set((s) => ({ recents: s.recents.filter((r) => r.id !== id) }));
    inOrder(() =>
      backend.removeConversation(id).catch((error) => console.error("Could not delete the conversation", toCommandError(error))),
    );
  }

  function removeMerged(id: string, messages: ConversationMessage[], used: Set<string>): void {
    if (!messages.some((m) => used.has(m.id))) return;
    const remaining = messages.filter((m) => !used.has(m.id));
    const summary = get().recents.find((r) => r.id === id);
    if (remaining.length === 0 || !summary) {
      deleteConversation(id);
      return;
    }
    left.forget(id);
    if (sent?.id === id) sent = null;
    const title = conversationTitle(null, remaining);
    set((s) => ({ recents: s.recents.map((r) => (r.id === id ? { ...r, title } : r)) }));
    const saved = remaining.map(savedMessage);
    inOrder(() => backend.saveConversation({ id, title, updated: summary.updated, messages: saved, session: null }).catch(failed));
  }

  return { saveCurrent, saved, held, resume, deleteConversation, removeMerged };
}
