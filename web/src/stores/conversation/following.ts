// Following the agent's session: updates applied one after another, merged
// into the shown conversation, which they may take over.
import { backend, toCommandError } from "../../backend";
import type { Conversation, Extra, SessionUpdate } from "../../backend/types";
import { languages, type StoreAccess } from "./access";
import { attachAnswers, matchReplies } from "./answers";
import { DRAFT_CANDIDATES, NEW_SESSION_ID } from "./constants";
import { holdsPrompt, isLoneFirstPrompt, markAwaited, passesSwitchTest, sameMessages } from "./followRules";
import { MatchBudget } from "./matchDrafts";
import { appendEntries, mergeEntries, type MergeContext } from "./merge";
import { isFinishedDraft, needsTranslation } from "./messageKinds";
import type { Opening } from "./opening";
import type { Saver } from "./saver";
import { loadedMessages } from "./saving";
import type { Switching } from "./switching";
import type { TranslationQueue } from "./translationQueue";
import type { ConversationMessage } from "./types";

type AnswerExtra = Extract<Extra, { kind: "answer" }>;

export interface Following {
  follow(update: SessionUpdate): Promise<void>;
  // Follows the shown conversation's session again, when it mirrors one.
  refollow(): Promise<void>;
  attach(): Promise<void>;
}

export function createFollowing(
  access: StoreAccess,
  parts: {
    saver: Saver;
    switching: Switching;
    opening: Pick<Opening, "loadDrafts">;
    translations: Pick<TranslationQueue, "enqueue">;
  },
): Following {
  const { get, set, settings, stepCache, switches } = access;
  const { saver, switching, opening, translations } = parts;
  let followChain: Promise<void> = Promise.resolve();

  async function applyUpdate(incoming: SessionUpdate): Promise<void> {
    let update = incoming;
    const before = get();
    let switched = false;
    let adopted = false;
    let candidates: ConversationMessage[] = [];
    let from = { id: before.id, session: before.session, messages: before.messages };
    // The user may move to another conversation while this update awaits;
    // it is then dropped, never written into the conversation shown. Its
    // session is read again whole when its conversation is shown again.
    let noted = switches.count;
    let shownId = before.id;
    const moved = () => switches.count !== noted || get().id !== shownId;

    if (update.conversationId !== before.id) {
      const takesOver =
        update.reason === "prompt" || (update.reason === "attached" && passesSwitchTest(update, before.recents, Date.now()));
      if (!takesOver) return;
      if (!update.whole) {
        try {
          const whole = await backend.openSession(update.session.agent, update.session.id);
          if (whole) update = { ...whole, reason: update.reason };
        } catch {
          // The incomplete update is kept.
        }
      }
      if (moved()) return;
      let saved: Conversation | null = null;
      try {
        saved = await backend.loadConversation(update.conversationId);
      } catch (error) {
        if (toCommandError(error).code !== "missing") throw error;
      }
      if (moved()) return;
      const shown = get();
      from = { id: shown.id, session: shown.session, messages: shown.messages };
      if (shown.session === null && saved === null && isLoneFirstPrompt(update)) {
        // The draft becomes the session's conversation; its translations go on.
        adopted = true;
        set({ id: update.conversationId, session: update.session, agent: update.session.agent });
        shownId = update.conversationId;
      } else {
        candidates = shown.messages.filter(isFinishedDraft).slice(-DRAFT_CANDIDATES);
        switching.stop();
        // As stopped: the drafts left behind keep no half translation.
        from = { ...from, messages: get().messages };
        saver.saveCurrent();
        switching.switchConversation({
          id: update.conversationId,
          session: update.session,
          messages: saved ? loadedMessages(saved.messages) : [],
          agent: update.session.agent,
        });
        switched = true;
        noted = switches.count;
        shownId = update.conversationId;
      }
    }

    let draftConversation: ConversationMessage[] | null = null;
    if (holdsPrompt(update) && !adopted && (!switched || from.session !== null)) {
      draftConversation = await opening.loadDrafts();
      if (moved()) return;
      candidates = [...candidates, ...draftConversation.filter(isFinishedDraft).slice(-DRAFT_CANDIDATES)];
    }

    const answers = update.entries.flatMap((e) => (e.extra?.kind === "answer" ? [e.extra as AnswerExtra] : []));
    const entries = update.entries.filter((e) => e.extra?.kind !== "answer");
    const used = new Set<string>();
    const context: MergeContext = {
      now: Date.now(),
      cached: (text) => stepCache.lookup(languages(access), text),
      budget: new MatchBudget(),
    };
    const shown = get().messages;
    const merged = update.whole && !adopted
      ? mergeEntries(shown, entries, candidates, used, context)
      : appendEntries(shown, entries, candidates, used, context);
    const messages = markAwaited(matchReplies(attachAnswers(merged, answers)));

    set({ standing: update.standing ?? null, active: update.active });
    const current = get();
    const sameSession =
      current.session?.title === update.session.title && (current.session?.project ?? null) === (update.session.project ?? null);
    if (!switched && !adopted && sameSession && sameMessages(current.messages, messages)) return;

    set({ messages, session: update.session });
    saver.saveCurrent();
    translations.enqueue(messages.filter((m) => m.working && needsTranslation(m) && !m.backlog).map((m) => m.id));

    if (adopted) saver.deleteConversation(from.id);
    if (switched && from.session === null) saver.removeMerged(from.id, from.messages, used);
    if (draftConversation) saver.removeMerged(NEW_SESSION_ID, draftConversation, used);
    if (switched || adopted) await get().refreshSessions();
  }

  function follow(update: SessionUpdate): Promise<void> {
    followChain = followChain
      .then(() => applyUpdate(update))
      .catch((error) => console.error("Could not follow the session", toCommandError(error)));
    return followChain;
  }

  async function refollow(): Promise<void> {
    const { session } = get();
    if (!session || !settings().followsSessions) return;
    let update: SessionUpdate | null;
    try {
      update = await backend.openSession(session.agent, session.id);
    } catch (error) {
      console.error("Could not follow the session", toCommandError(error));
      return;
    }
    if (update) await follow(update);
  }

  async function attach(): Promise<void> {
    let update: SessionUpdate | null = null;
    const noted = switches.count;
    const shownId = get().id;
    try {
      update = await backend.followSessions();
    } catch (error) {
      console.error("Could not follow the session", toCommandError(error));
    }
    // A conversation the user opened meanwhile stays; it is followed instead.
    const moved = switches.count !== noted || get().id !== shownId;
    if (update && !moved) await follow(update);
    if (!update || get().id !== update.conversationId) await refollow();
    await get().refreshSessions();
  }

  return { follow, refollow, attach };
}
