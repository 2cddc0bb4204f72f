// Stopping the shown conversation's translations and moving to another one.
import { backend } from "../../backend";
import type { AgentId, Session } from "../../backend/types";
import { ignore, type StoreAccess } from "./access";
import { withoutPartial } from "./inFlight";
import type { OwnWords } from "./ownWords";
import type { TranslationQueue } from "./translationQueue";
import type { ConversationMessage } from "./types";

export interface ShownConversation {
  id: string;
  session: Session | null;
  messages: ConversationMessage[];
  agent?: AgentId;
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
): Switching {
  // A stopped message is left as it was before its translation began, so
  // it reads as not translated and can be translated again.
  function stop(): void {
    for (const m of get().messages) {
      if (m.working) backend.cancelTranslation(m.id).catch(ignore);
      if (m.answering) backend.cancelTranslation(`${m.id}:own`).catch(ignore);
    }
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
    switches.count += 1;
    set({
      standing: null,
      active: 0,
      id: to.id,
      session: to.session,
      messages: to.messages,
      ...(to.agent ? { agent: to.agent } : {}),
    });
  }

  return { stop, switchConversation };
}
