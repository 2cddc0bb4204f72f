// Stopping the shown conversation's translations and moving to another one.
import { backend } from "../../backend";
import type { AgentId, Session, Standing } from "../../backend/types";
import { ignore, type StoreAccess } from "./access";
import { withoutPartial } from "./inFlight";
import type { LeftConversations } from "./leftConversation";
import type { OwnWords } from "./ownWords";
import type { Saver } from "./saver";
import type { TranslationQueue } from "./translationQueue";
import type { ConversationMessage } from "./types";

export interface ShownConversation {
  id: string;
  session: Session | null;
  messages: ConversationMessage[];
  agent?: AgentId;
  // As it last stood, when shown again; else unknown until its session is read.
  standing?: Standing | null;
  active?: number;
}

export interface Switching {
  // Cancels every translation of the shown conversation.
  stop(): void;
  switchConversation(to: ShownConversation): void;
}

export function createSwitching(
  { get, set, switches }: StoreAccess,
  translations: Pick<TranslationQueue, "halt">,
  ownWords: Pick<OwnWords, "halt">,
  left: Pick<LeftConversations, "keep">,
  saver: Pick<Saver, "held">,
  // The conversation switched to is shown; told once whoever switched has
  // set it up (merged, saved, queued), unless the window moved on meanwhile.
  shown: () => void = () => {},
): Switching {
  // The session messages the last stop took a translation from, and in
  // which conversation.
  let halted: { id: string; ids: Set<string> } = { id: "", ids: new Set() };

  // A stopped message is left as it was before its translation began, so
  // it reads as not translated and can be translated again.
  function stop(): void {
    const ids = new Set<string>();
    for (const m of get().messages) {
      if (m.working) backend.cancelTranslation(m.id).catch(ignore);
      if (m.answering) backend.cancelTranslation(`${m.id}:own`).catch(ignore);
      if ((m.working || m.backlog) && m.source != null) ids.add(m.id);
    }
    halted = { id: get().id, ids };
    const stopped = translations.halt();
    ownWords.halt();
    // Left as they are when nothing ran: no new list to draw.
    if (!get().messages.some((m) => m.working || m.backlog || m.answering)) return;
    set((s) => ({
      messages: s.messages.map((m) =>
        m.working || m.backlog || m.answering
          ? { ...withoutPartial(m, stopped.get(m.id)), working: false, backlog: false, answering: false }
          : m,
      ),
    }));
  }

  function switchConversation(to: ShownConversation): void {
    const from = get();
    if (from.session !== null && from.id !== to.id) {
      left.keep({
        id: from.id,
        session: from.session,
        messages: from.messages,
        standing: from.standing,
        active: from.active,
        halted: halted.id === from.id ? halted.ids : new Set(),
        saved: saver.held(from.id),
      });
    }
    halted = { id: "", ids: new Set() };
    switches.count += 1;
    set({
      standing: to.standing ?? null,
      active: to.active ?? 0,
      id: to.id,
      session: to.session,
      messages: to.messages,
      ...(to.agent ? { agent: to.agent } : {}),
    });
    const noted = switches.count;
    queueMicrotask(() => {
      if (switches.count === noted) shown();
    });
  }

  return { stop, switchConversation };
}
