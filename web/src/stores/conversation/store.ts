// The conversation on screen and the engine that gets it translated: state,
// constants and actions. The logic it applies lives in the pure modules beside it.
import { create } from "zustand";
import { backend, toCommandError } from "../../backend";
import type { CommandError } from "../../backend/errors";
import type {
  AgentId,
  Conversation,
  ConversationSummary,
  Extra,
  ListedSession,
  Role,
  Session,
  SessionUpdate,
  Standing,
} from "../../backend/types";
import { useAppStore } from "../app";
import { attachAnswers, matchReplies } from "./answers";
import { CONTEXT_CHARS, DRAFT_CANDIDATES, NEW_SESSION_ID } from "./constants";
import { buildContext } from "./context";
import { withoutPartial, type Flight, type Side } from "./inFlight";
import { holdsPrompt, isLoneFirstPrompt, markAwaited, passesSwitchTest, sameMessages } from "./followRules";
import { MatchBudget } from "./matchDrafts";
import { appendEntries, mergeEntries, type MergeContext } from "./merge";
import {
  hasCachedKind,
  hasStepExtra,
  indexOfId,
  isBackwardsPrompt,
  isFinishedDraft,
  isYoung,
  needsTranslation,
  newMessageId,
  nowText,
} from "./messageKinds";
import { numberedRequest, parseNumberedList } from "./numberedList";
import { agentConversations } from "./queries";
import { enqueueIds, takeBatch } from "./queueOrder";
import { conversationToSave, loadedMessages, savedMessage, summaryOf, withSummaryFirst } from "./saving";
import { stepCache as defaultStepCache, type StepCache } from "./stepCache";
import { conversationTitle } from "./title";
import type { ConversationMessage } from "./types";

export * from "./constants";
export type { ConversationMessage } from "./types";

export interface ConversationState {
  id: string;
  session: Session | null;
  messages: ConversationMessage[];
  standing: Standing | null;
  active: number;
  agent: AgentId;
  listed: ListedSession[];
  recents: ConversationSummary[];
}

export interface ConversationActions {
  hydrate(summaries: ConversationSummary[]): Promise<void>;
  send(text: string, role: Role): Promise<void>;
  receive(text: string): Promise<void>;
  retry(id: string): Promise<void>;
  remove(id: string): void;
  open(id: string): Promise<void>;
  startNew(): Promise<void>;
  showAgent(agent: AgentId): Promise<void>;
  refreshSessions(): Promise<void>;
  discard(id: string): Promise<void>;
  stop(): void;
  translateHistory(ids: string[]): void;
  answerInOwnWords(id: string, text: string): Promise<void>;
  copy(text: string): Promise<void>;
  attach(): Promise<void>;
  follow(update: SessionUpdate): Promise<void>;
}

export type ConversationStore = ConversationState & ConversationActions;

export const initialConversationState: ConversationState = {
  id: NEW_SESSION_ID,
  session: null,
  messages: [],
  standing: null,
  active: 0,
  agent: "claude-code",
  listed: [],
  recents: [],
};

type AnswerExtra = Extract<Extra, { kind: "answer" }>;

export function createConversationStore(stepCache: StepCache = defaultStepCache) {
  return create<ConversationStore>()((set, get) => {
    // Raised by every switch: a translation begun before it writes nothing.
    let switchCount = 0;
    // The translation each message waits for, by message id; one that is no
    // longer its message's (stopped, retried, removed) writes nothing.
    const flights = new Map<string, Flight>();
    // The running own-words answer of each question, by its id.
    const ownRuns = new Map<string, object>();
    let queue: string[] = [];
    let workerRunning = false;
    let followChain: Promise<void> = Promise.resolve();

    const settings = () => useAppStore.getState().settings;
    const languages = () => ({ aiLanguage: settings().aiLanguage, nativeLanguage: settings().nativeLanguage });
    // From the end: the messages asked for are mostly the newest of a long list.
    const find = (id: string) => {
      const { messages } = get();
      const at = indexOfId(messages, id);
      return at < 0 ? undefined : messages[at];
    };
    const patch = (id: string, change: (m: ConversationMessage) => ConversationMessage) =>
      set((s) => ({ messages: s.messages.map((m) => (m.id === id ? change(m) : m)) }));
    const ignore = () => {};

    function saveCurrent(): void {
      const { id, session, messages } = get();
      const settled = messages.map((m) => withoutPartial(m, flights.get(m.id)));
      const conversation = conversationToSave(id, session, settled, nowText());
      if (!conversation) return;
      set((s) => ({ recents: withSummaryFirst(s.recents, summaryOf(conversation)) }));
      backend.saveConversation(conversation).catch((error) => console.error("Could not save the conversation", toCommandError(error)));
    }

    function deleteConversation(id: string): void {
      set((s) => ({ recents: s.recents.filter((r) => r.id !== id) }));
      backend.removeConversation(id).catch((error) => console.error("Could not delete the conversation", toCommandError(error)));
    }

    function switchConversation(to: { id: string; session: Session | null; messages: ConversationMessage[]; agent?: AgentId }): void {
      switchCount += 1;
      set({
        standing: null,
        active: 0,
        id: to.id,
        session: to.session,
        messages: to.messages,
        ...(to.agent ? { agent: to.agent } : {}),
      });
    }

    // A stopped message is left as it was before its translation began, so
    // it reads as not translated and can be translated again.
    function stop(): void {
      queue = [];
      for (const m of get().messages) {
        if (m.working) backend.cancelTranslation(m.id).catch(ignore);
        if (m.answering) backend.cancelTranslation(`${m.id}:own`).catch(ignore);
      }
      const stopped = new Map(flights);
      flights.clear();
      ownRuns.clear();
      set((s) => ({
        messages: s.messages.map((m) =>
          m.working || m.backlog || m.answering
            ? { ...withoutPartial(m, stopped.get(m.id)), working: false, backlog: false, answering: false }
            : m,
        ),
      }));
    }

    function copy(text: string): Promise<void> {
      return backend.copyText(text).then(ignore, (error) => console.error("Could not copy", toCommandError(error)));
    }

    function failed(ids: string[], error: CommandError): void {
      const failing = new Set(ids);
      set((s) => ({
        messages: s.messages.map((m) => (failing.has(m.id) ? { ...m, error, working: false, backlog: false } : m)),
      }));
    }

    async function translateOne(id: string): Promise<void> {
      const noted = switchCount;
      const { messages } = get();
      const position = indexOfId(messages, id);
      if (position < 0) return;
      const message = messages[position];
      // A session prompt holds its AI-language text and is translated back.
      const backwards = isBackwardsPrompt(message);
      const side: Side = backwards ? "original" : "translation";
      const role: Role = backwards ? "ai" : message.role;
      const text = backwards ? message.translation : message.original;
      const context = buildContext(messages, position, role);
      const flight: Flight = { translationId: id, side, before: message[side] };
      flights.set(id, flight);
      const current = () => flights.get(id) === flight && switchCount === noted;
      try {
        const result = await backend.translate(id, text, role, context, (partial) => {
          if (current()) patch(id, (m) => ({ ...m, [side]: partial }));
        });
        if (!current()) return;
        flights.delete(id);
        patch(id, (m) => ({ ...m, [side]: result, working: false, backlog: false }));
        if (hasCachedKind(message)) stepCache.store(languages(), message.original, result);
        saveCurrent();
        if (message.role === "me" && !backwards && settings().copiesTranslation) void copy(result);
      } catch (error) {
        const failure = toCommandError(error);
        if (!current()) return;
        flights.delete(id);
        // What streamed before the failure is no translation: the side goes
        // back to what it held, so that a retry, not a save, comes next.
        patch(id, (m) => withoutPartial(m, flight));
        if (failure.code === "cancelled") return;
        failed([id], failure);
      }
    }

    async function translateBatch(ids: string[]): Promise<void> {
      const noted = switchCount;
      const originals = ids.map((id) => find(id)?.original ?? "");
      const flight: Flight = { translationId: ids[0] };
      for (const id of ids) flights.set(id, flight);
      // The steps still waiting for this batch: a step removed or retried
      // meanwhile has left it, and a stop has ended it for all.
      const members = () => ids.filter((id) => flights.get(id) === flight);
      try {
        let answer: string;
        try {
          answer = await backend.translate(ids[0], numberedRequest(originals), "ai", [], ignore);
        } catch (error) {
          const failure = toCommandError(error);
          if (switchCount !== noted) return;
          const left = members();
          for (const id of left) flights.delete(id);
          // Cancelled for the one step that led it (removed or retried):
          // the others are queued again.
          if (failure.code === "cancelled") enqueue(left.filter((id) => stillWaits(id)));
          else failed(left, failure);
          return;
        }
        if (switchCount !== noted) return;
        const list = parseNumberedList(answer, ids.length);
        if (!list || list.lead !== "") {
          // One request per step; a stop or a switch meanwhile ends the rest.
          for (const id of ids) {
            if (switchCount !== noted) return;
            if (flights.get(id) !== flight) continue;
            if (stillWaits(id)) await translateOne(id);
            else flights.delete(id);
          }
          return;
        }
        ids.forEach((_, k) => stepCache.store(languages(), originals[k], list.options[k]));
        const left = new Set(members());
        for (const id of left) flights.delete(id);
        const item = new Map(ids.map((id, k) => [id, list.options[k]]));
        set((s) => ({
          messages: s.messages.map((m) =>
            left.has(m.id) && m.working ? { ...m, translation: item.get(m.id)!, working: false, backlog: false } : m,
          ),
        }));
        saveCurrent();
      } finally {
        for (const id of members()) flights.delete(id);
      }
    }

    function stillWaits(id: string): boolean {
      const m = find(id);
      return !!m && m.working && needsTranslation(m);
    }

    async function runWorker(): Promise<void> {
      if (workerRunning) return;
      workerRunning = true;
      try {
        while (queue.length > 0) {
          const { batch, rest } = takeBatch(queue, find, (id) => flights.has(id));
          queue = rest;
          if (batch.length === 1) await translateOne(batch[0]);
          else if (batch.length > 1) await translateBatch(batch);
        }
      } finally {
        workerRunning = false;
      }
    }

    function enqueue(ids: string[]): void {
      queue = enqueueIds(queue, ids, find);
      void runWorker();
    }

    // The draft conversation's messages of the last 12 hours.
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
      saveCurrent();
      if (drafts.length === 0) deleteConversation(NEW_SESSION_ID);
      switchConversation({ id: NEW_SESSION_ID, session: null, messages: drafts });
    }

    function showLoaded(conversation: Conversation): void {
      stop();
      saveCurrent();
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
        saveCurrent();
        switchConversation({ id, session: listed.session, messages: [], agent: listed.session.agent });
        return;
      }
      showLoaded(loaded);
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

    // Takes merged drafts out of the conversation they were written in.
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
      let noted = switchCount;
      let shownId = before.id;
      const moved = () => switchCount !== noted || get().id !== shownId;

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
          stop();
          // As stopped: the drafts left behind keep no half translation.
          from = { ...from, messages: get().messages };
          saveCurrent();
          switchConversation({
            id: update.conversationId,
            session: update.session,
            messages: saved ? loadedMessages(saved.messages) : [],
            agent: update.session.agent,
          });
          switched = true;
          noted = switchCount;
          shownId = update.conversationId;
        }
      }

      let draftConversation: ConversationMessage[] | null = null;
      if (holdsPrompt(update) && !adopted && (!switched || from.session !== null)) {
        draftConversation = await loadDrafts();
        if (moved()) return;
        candidates = [...candidates, ...draftConversation.filter(isFinishedDraft).slice(-DRAFT_CANDIDATES)];
      }

      const answers = update.entries.flatMap((e) => (e.extra?.kind === "answer" ? [e.extra as AnswerExtra] : []));
      const entries = update.entries.filter((e) => e.extra?.kind !== "answer");
      const used = new Set<string>();
      const context: MergeContext = {
        now: Date.now(),
        cached: (text) => stepCache.lookup(languages(), text),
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
      saveCurrent();
      enqueue(messages.filter((m) => m.working && needsTranslation(m) && !m.backlog).map((m) => m.id));

      if (adopted) deleteConversation(from.id);
      if (switched && from.session === null) removeMerged(from.id, from.messages, used);
      if (draftConversation) removeMerged(NEW_SESSION_ID, draftConversation, used);
      if (switched || adopted) await get().refreshSessions();
    }

    function follow(update: SessionUpdate): Promise<void> {
      followChain = followChain
        .then(() => applyUpdate(update))
        .catch((error) => console.error("Could not follow the session", toCommandError(error)));
      return followChain;
    }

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
          console.error("Could not open the conversation", toCommandError(error));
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
        await translateOne(message.id);
      },

      async receive(text) {
        const trimmed = text.trim();
        if (get().messages.some((m) => m.original === trimmed || m.translation === trimmed)) return;
        await get().send(text, "ai");
      },

      async retry(id) {
        // Whatever still runs for it ends here; a batch it led is cancelled,
        // and the batch's other steps are queued again.
        const running = flights.get(id);
        flights.delete(id);
        if (running?.translationId === id) backend.cancelTranslation(id).catch(ignore);
        patch(id, (m) => ({
          ...m,
          error: null,
          working: true,
          // A session prompt waiting for its own-language text keeps its source.
          translation: m.role === "me" && m.original === "" ? m.translation : "",
        }));
        await translateOne(id);
      },

      remove(id) {
        flights.delete(id);
        ownRuns.delete(id);
        backend.cancelTranslation(id).catch(ignore);
        const messages = get().messages.filter((m) => m.id !== id);
        set({ messages });
        if (messages.length > 0) saveCurrent();
        else deleteConversation(get().id);
      },

      async open(id) {
        if (get().id === id) return;
        await openConversation(id);
        await refollow();
      },

      async startNew() {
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
        deleteConversation(id);
        if (!mirrored) return;
        const { listed, recents, agent } = get();
        const first = agentConversations(listed, recents, agent)[0];
        if (first) await get().open(first.id);
        else await openDraft();
      },

      stop,

      translateHistory(ids) {
        const chosen = new Set(ids);
        let hits = 0;
        set((s) => ({
          messages: s.messages.map((m) => {
            if (!chosen.has(m.id) || !hasCachedKind(m) || !needsTranslation(m)) return m;
            const hit = stepCache.lookup(languages(), m.original);
            if (hit === undefined) return m;
            hits += 1;
            return { ...m, translation: hit };
          }),
        }));
        if (hits > 0) saveCurrent();
        const waiting = get().messages.filter((m) => chosen.has(m.id) && !m.working && needsTranslation(m));
        const ordered = [...waiting.filter((m) => !hasStepExtra(m)), ...waiting.filter(hasStepExtra)].map((m) => m.id);
        const queued = new Set(ordered);
        set((s) => ({ messages: s.messages.map((m) => (queued.has(m.id) ? { ...m, working: true, backlog: true } : m)) }));
        enqueue(ordered);
      },

      async answerInOwnWords(id, text) {
        const trimmed = text.trim();
        const { messages } = get();
        const position = indexOfId(messages, id);
        const question = messages[position];
        if (trimmed === "" || !question || question.extra?.kind !== "question") return;
        // A newer answer to the same question supersedes this one; answers
        // to other questions go on beside it.
        const run = {};
        ownRuns.set(id, run);
        const notedSwitch = switchCount;
        const current = () => ownRuns.get(id) === run && switchCount === notedSwitch;
        const translationId = `${id}:own`;
        const writeOwn = (change: Partial<ConversationMessage>, translation?: string) =>
          patch(id, (m) =>
            m.extra?.kind === "question"
              ? {
                  ...m,
                  ...change,
                  extra: translation === undefined ? m.extra : { ...m.extra, own: { original: trimmed, translation } },
                }
              : m,
          );
        backend.cancelTranslation(translationId).catch(ignore);
        writeOwn({ answering: true, answerError: null }, "");
        const context = [
          ...buildContext(messages, position, "me"),
          { speaker: "assistant" as const, text: question.original.slice(0, CONTEXT_CHARS) },
        ];
        try {
          const result = await backend.translate(translationId, trimmed, "me", context, (partial) => {
            if (current()) writeOwn({}, partial);
          });
          if (!current()) return;
          ownRuns.delete(id);
          writeOwn({ answering: false }, result);
          saveCurrent();
          if (settings().copiesTranslation) void copy(result);
        } catch (error) {
          const failure = toCommandError(error);
          if (!current()) return;
          ownRuns.delete(id);
          if (failure.code === "cancelled") return;
          // The words stay for Try again; what streamed of them is dropped.
          writeOwn({ answering: false, answerError: failure }, "");
        }
      },

      copy,

      async attach() {
        let update: SessionUpdate | null = null;
        const noted = switchCount;
        const shownId = get().id;
        try {
          update = await backend.followSessions();
        } catch (error) {
          console.error("Could not follow the session", toCommandError(error));
        }
        // A conversation the user opened meanwhile stays; it is followed instead.
        const moved = switchCount !== noted || get().id !== shownId;
        if (update && !moved) await follow(update);
        if (!update || get().id !== update.conversationId) await refollow();
        await get().refreshSessions();
      },

      follow,
    };
  });
}

export const useConversationStore = createConversationStore();
