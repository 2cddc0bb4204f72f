// The conversation on screen and the engine that gets it translated: the
// store's state and the actions that put its parts together. The parts take
// the store's get and set (translation queue, following, opening, saving);
// the logic they apply lives in the pure modules beside them.
import { create } from "zustand";
import { backend, toCommandError } from "../../backend";
import type { ListedSession, Settings } from "../../backend/types";
import { ignore, type StoreAccess } from "./access";
import { createAccountWaits } from "./accountFailures";
import { NEW_SESSION_ID } from "./constants";
import { createFollowing } from "./following";
import { createLeftConversations } from "./leftConversation";
import { newMessageId, nowText } from "./messageKinds";
import { createOpening } from "./opening";
import { createOwnWords } from "./ownWords";
import { agentConversations } from "./queries";
import { createSaver } from "./saver";
import { currentSettings } from "./settingsSource";
import { initialConversationState, type ConversationStore } from "./state";
import { stepCache as defaultStepCache, type StepCache } from "./stepCache";
import { createSwitching } from "./switching";
import { createTranslationQueue } from "./translationQueue";
import { createWholeDrawing } from "./wholeDrawing";
import type { ConversationMessage } from "./types";

export * from "./constants";
export * from "./state";
export type { ConversationMessage } from "./types";

export function createConversationStore(stepCache: StepCache = defaultStepCache, settings: () => Settings = currentSettings) {
  return create<ConversationStore>()((set, get) => {
    const access: StoreAccess = { get, set, settings, stepCache, switches: { count: 0 } };

    function copy(text: string): Promise<void> {
      return backend.copyText(text).then(ignore, (error) => console.error("Could not copy", toCommandError(error)));
    }

    const left = createLeftConversations();
    const saver = createSaver(access, (m) => translations.settled(m), left);
    const waits = createAccountWaits();
    const translations = createTranslationQueue(access, saver, copy, waits);
    const ownWords = createOwnWords(access, saver, copy, waits);
    // What failed for want of the account in the conversation shown, again:
    // what is due, or (`all`) every such failure.
    const retryWaiting = (all: boolean) => {
      const due = waits.takeDue(get().id);
      translations.retryWaiting(due, all);
      ownWords.retryWaiting(due, all);
    };
    // A conversation shown: what waits for it is translated, and so are its
    // newest messages translated into a language the user has left.
    const shown = () => {
      retryWaiting(false);
      translations.translateInLanguage();
    };
    const switching = createSwitching(access, translations, ownWords, left, saver, shown);
    const { stop, switchConversation } = switching;
    const following = createFollowing(access, { saver, switching, translations });
    const drawing = createWholeDrawing();
    const opening = createOpening(access, { saver, switching, following, left, drawing });
    const { openDraft, openConversation } = opening;
    const failedToOpen = (error: unknown) => {
      const failure = toCommandError(error);
      set({ openFailure: failure });
      return failure;
    };

    return {
      ...initialConversationState,

      async hydrate(summaries) {
        set({ recents: summaries });
        const first = summaries.find((s) => s.agent !== null || s.id === NEW_SESSION_ID);
        const withAgent = summaries.find((s) => s.agent !== null);
        try {
          if (first?.id === NEW_SESSION_ID) {
            await openDraft();
            if (get().messages.length > 0) {
              if (withAgent?.agent) set({ agent: withAgent.agent });
            } else if (withAgent) {
              await openConversation(withAgent.id);
            }
          } else if (first) {
            await openConversation(first.id);
          }
        } catch (error) {
          console.error("Could not open the conversation", failedToOpen(error));
        }
      },

      async send(text, role) {
        const trimmed = text.trim();
        if (trimmed === "") return;
        const message: ConversationMessage = {
          id: newMessageId(),
          role,
          original: trimmed,
          translation: "",
          date: nowText(),
          working: true,
          error: null,
        };
        set((s) => ({ messages: [...s.messages, message] }));
        await translations.translateOne(message.id);
      },

      async receive(text) {
        const trimmed = text.trim();
        if (get().messages.some((m) => m.original === trimmed || m.translation === trimmed)) return;
        await get().send(text, "ai");
      },

      retry: translations.retry,

      retryWaitingForAccount() {
        waits.answered();
        retryWaiting(true);
      },

      languageChanged: translations.translateInLanguage,

      remove(id) {
        translations.forget(id);
        ownWords.forget(id);
        backend.cancelTranslation(id).catch(ignore);
        const messages = get().messages.filter((m) => m.id !== id);
        set({ messages });
        if (messages.length > 0) saver.saveCurrent();
        else saver.deleteConversation(get().id);
      },

      async open(id) {
        if (get().id === id) return;
        // What the window said of an earlier open goes with the user's next.
        set({ openFailure: null });
        let followed: boolean;
        try {
          followed = await openConversation(id);
        } catch (error) {
          failedToOpen(error);
          throw error;
        }
        if (!followed) await following.refollow();
      },

      dismissOpenFailure() {
        set({ openFailure: null });
      },

      async startNew() {
        set({ openFailure: null });
        if (get().session) await openDraft();
      },

      async showAgent(agent) {
        if (get().agent === agent) return;
        set({ agent, listed: [] });
        await get().refreshSessions();
        const { session, messages, listed, recents } = get();
        if (session === null && messages.length > 0) return;
        const first = agentConversations(listed, recents, agent)[0];
        if (first) await get().open(first.id);
        else await openDraft();
      },

      async refreshSessions() {
        const agent = get().agent;
        let listed: ListedSession[] = [];
        try {
          listed = (await backend.listSessions(agent)) ?? [];
        } catch {
          listed = [];
        }
        if (get().agent !== agent) return;
        if (JSON.stringify(listed) !== JSON.stringify(get().listed)) set({ listed });
      },

      async discard(id) {
        const shown = get().id === id;
        const mirrored = shown && get().session !== null;
        if (shown) {
          stop();
          switchConversation({ id: NEW_SESSION_ID, session: null, messages: [] });
        }
        saver.deleteConversation(id);
        waits.forget(id);
        if (!mirrored) return;
        const { listed, recents, agent } = get();
        const first = agentConversations(listed, recents, agent)[0];
        if (first) await get().open(first.id);
        else await openDraft();
      },

      drawnWhole: drawing.told,
      stop,
      translateHistory: translations.translateHistory,
      answerInOwnWords: ownWords.answerInOwnWords,
      copy,
      attach: following.attach,
      follow: following.follow,
    };
  });
}

export const useConversationStore = createConversationStore();
