// Following the agent's session: updates applied one after another, merged
// into the shown conversation, which they may take over.
import { backend, toCommandError, type CommandError } from "../../backend";
import type { Conversation, Entry, Extra, SessionUpdate } from "../../backend/types";
import { languages, type StoreAccess } from "./access";
import { attachAnswers, matchReplies } from "./answers";
import { DRAFT_CANDIDATES, NEW_SESSION_ID } from "./constants";
import { holdsPrompt, isLoneFirstPrompt, markAwaited, passesSwitchTest, sameMessages } from "./followRules";
import { MatchBudget } from "./matchDrafts";
import { appendEntries, mergeEntries, type MergeContext } from "./merge";
import { isFinishedDraft, needsTranslation } from "./messageKinds";
import { loadDrafts } from "./drafts";
import type { Saver } from "./saver";
import { loadedMessages } from "./saving";
import type { Switching } from "./switching";
import type { TranslationQueue } from "./translationQueue";
import type { ConversationMessage } from "./types";

type AnswerExtra = Extract<Extra, { kind: "answer" }>;

export interface Following {
  follow(update: SessionUpdate): Promise<void>;
  // Shows a session the user opened, merged into its saved conversation (or
  // none) before anything is drawn.
  followOpened(update: SessionUpdate, saved: Conversation | null): Promise<void>;
  // Merges the session of a conversation shown again as it was left; the
  // `halted` messages are read again from it, to be translated again.
  followReturned(update: SessionUpdate, halted: ReadonlySet<string>): Promise<void>;
  // Follows the shown conversation's session again, when it mirrors one.
  refollow(): Promise<void>;
  attach(): Promise<void>;
}

export function createFollowing(
  access: StoreAccess,
  parts: {
    saver: Saver;
    switching: Switching;
    translations: Pick<TranslationQueue, "enqueue">;
  },
): Following {
  const { get, set, settings, stepCache, switches } = access;
  const { saver, switching, translations } = parts;
  let followChain: Promise<void> = Promise.resolve();

  // `opened`: the user opened this session; its saved conversation is given.
  async function applyUpdate(
    incoming: SessionUpdate,
    opened?: { saved: Conversation | null },
    halted?: ReadonlySet<string>,
  ): Promise<void> {
    let update = incoming;
    const before = get();
    let switched = false;
    let adopted = false;
    // A session that takes over the window: its saved messages (none when it
    // has none), and why they could not be read.
    let takeover: { saved: ConversationMessage[] | null; unreadable: CommandError | null } | null = null;
    let candidates: ConversationMessage[] = [];
    let from = { id: before.id, session: before.session, messages: before.messages };
    // The user may move to another conversation while this update awaits;
    // it is then dropped, never written into the conversation shown. Its
    // session is read again whole when its conversation is shown again.
    const noted = switches.count;
    let shownId = before.id;
    const moved = () => switches.count !== noted || get().id !== shownId;

    if (update.conversationId !== before.id) {
      const takesOver =
        !!opened ||
        update.reason === "prompt" ||
        (update.reason === "attached" && passesSwitchTest(update, before.recents, Date.now()));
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
      let unreadable: CommandError | null = null;
      if (opened) {
        saved = opened.saved;
      } else {
        try {
          saved = await backend.loadConversation(update.conversationId);
        } catch (error) {
          // A saved conversation that could not be read (the program keeps
          // the file aside) leaves the session to open from its records.
          const failure = toCommandError(error);
          if (failure.code !== "missing" && failure.code !== "storage") throw error;
          if (failure.code === "storage") unreadable = failure;
        }
        if (moved()) return;
      }
      const shown = get();
      from = { id: shown.id, session: shown.session, messages: shown.messages };
      if (!opened && shown.session === null && saved === null && unreadable === null && isLoneFirstPrompt(update)) {
        // The draft becomes the session's conversation; its translations go on.
        adopted = true;
        set({ id: update.conversationId, session: update.session, agent: update.session.agent });
        shownId = update.conversationId;
      } else {
        // An opened session takes no drafts from the conversation left.
        if (!opened) candidates = shown.messages.filter(isFinishedDraft).slice(-DRAFT_CANDIDATES);
        takeover = { saved: saved ? loadedMessages(saved.messages) : null, unreadable };
      }
    }

    let draftConversation: ConversationMessage[] | null = null;
    if (holdsPrompt(update) && !adopted && (!takeover || !!opened || from.session !== null)) {
      draftConversation = await loadDrafts(get);
      if (moved()) return;
      candidates = [...candidates, ...draftConversation.filter(isFinishedDraft).slice(-DRAFT_CANDIDATES)];
    }

    const answers: AnswerExtra[] = [];
    const entries: Entry[] = [];
    for (const e of update.entries) {
      if (e.extra?.kind === "answer") answers.push(e.extra);
      else entries.push(e);
    }
    const used = new Set<string>();
    const context: MergeContext = {
      now: Date.now(),
      cached: (text) => stepCache.lookup(languages(access), text),
      budget: new MatchBudget(),
      language: languages(access).nativeLanguage,
    };
    // A session taking over the window is merged into its saved messages
    // before the window moves, so that they are drawn once, together.
    const shownNow = get().messages;
    const base = takeover
      ? (takeover.saved ?? [])
      : halted && halted.size > 0
        ? shownNow.filter((m) => !halted.has(m.id))
        : shownNow;
    const merged = update.whole && !adopted
      ? mergeEntries(base, entries, candidates, used, context)
      : appendEntries(base, entries, candidates, used, context);
    const native = languages(access).nativeLanguage;
    const messages = markAwaited(matchReplies(attachAnswers(merged, answers)), native);

    if (takeover) {
      switching.stop();
      // As stopped: the drafts left behind keep no half translation.
      from = { ...from, messages: get().messages };
      saver.saveCurrent();
      switching.switchConversation({ id: update.conversationId, session: update.session, messages, agent: update.session.agent });
      // What the program holds of it: the saved messages as loaded.
      if (takeover.saved) saver.saved(update.conversationId, takeover.saved);
      if (takeover.unreadable) set({ openFailure: takeover.unreadable });
      switched = true;
    }

    // Set only when it changed: a conversation shown again as it was left
    // mostly stands as it did, and a new standing draws the list again.
    const standing = update.standing ?? null;
    const shownState = get();
    if (shownState.active !== update.active || JSON.stringify(shownState.standing) !== JSON.stringify(standing)) {
      set({ standing, active: update.active });
    }
    const current = get();
    const sameSession =
      current.session?.title === update.session.title && (current.session?.project ?? null) === (update.session.project ?? null);
    if (!switched && !adopted && sameSession && sameMessages(current.messages, messages)) return;

    // The session object kept while it says the same: a new one draws the
    // header again at every reply.
    const kept = current.session;
    const session =
      kept && sameSession && kept.agent === update.session.agent && kept.id === update.session.id ? kept : update.session;
    set({ messages, session });
    saver.saveCurrent();
    translations.enqueue(messages.filter((m) => m.working && needsTranslation(m, native) && !m.backlog).map((m) => m.id));

    if (adopted) saver.deleteConversation(from.id);
    if (switched && !opened && from.session === null) saver.removeMerged(from.id, from.messages, used);
    if (draftConversation) saver.removeMerged(NEW_SESSION_ID, draftConversation, used);
    if ((switched && !opened) || adopted) await get().refreshSessions();
  }

  function chain(apply: () => Promise<void>): Promise<void> {
    followChain = followChain.then(apply).catch((error) => console.error("Could not follow the session", toCommandError(error)));
    return followChain;
  }

  // The user's opens so far. An update that arrived before an open and had
  // not begun is dropped, as one that meets the open while it awaits: the
  // click comes last and wins.
  let opens = 0;
  function follow(update: SessionUpdate): Promise<void> {
    const noted = opens;
    return chain(async () => {
      if (opens === noted) await applyUpdate(update);
    });
  }
  // The user's own open does not wait for an update still awaiting something
  // (that update is dropped once the window has moved); later updates wait
  // for both.
  function applyOpen(apply: () => Promise<void>): Promise<void> {
    opens += 1;
    const applied = apply().catch((error) => console.error("Could not follow the session", toCommandError(error)));
    const before = followChain;
    followChain = Promise.all([before, applied]).then(() => {});
    return applied;
  }

  function followOpened(update: SessionUpdate, saved: Conversation | null): Promise<void> {
    return applyOpen(() => applyUpdate(update, { saved }));
  }

  // Dropped when the window moved on meanwhile: it never takes the window back.
  function followReturned(update: SessionUpdate, halted: ReadonlySet<string>): Promise<void> {
    return applyOpen(async () => {
      if (get().id === update.conversationId) await applyUpdate(update, undefined, halted);
    });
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

  return { follow, followOpened, followReturned, refollow, attach };
}
