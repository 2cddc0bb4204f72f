// Getting the session's messages translated: one worker drains a queue,
// batching runs of steps; typed messages and retries go at once beside it.
import { backend, toCommandError } from "../../backend";
import type { CommandError } from "../../backend/errors";
import type { Role } from "../../backend/types";
import { afterNextPaint } from "../afterPaint";
import { findMessage, ignore, languages, patchMessage, type StoreAccess } from "./access";
import { waitKey, waitsForAccount, type AccountWaits } from "./accountFailures";
import { buildContext } from "./context";
import { withoutPartial, type Flight, type Side } from "./inFlight";
import { RECENT_ENTRIES } from "./constants";
import { hasCachedKind, hasStepExtra, inOtherLanguage, indexOfId, isBackwardsPrompt, needsTranslation } from "./messageKinds";
import { numberedRequest, parseNumberedList } from "./numberedList";
import { enqueueIds, takeBatch } from "./queueOrder";
import type { Saver } from "./saver";
import type { ConversationMessage } from "./types";

export interface TranslationQueue {
  translateOne(id: string): Promise<void>;
  enqueue(ids: string[]): void;
  translateHistory(ids: string[]): void;
  retry(id: string): Promise<void>;
  // Translates again the shown messages that failed for want of the account:
  // those `due`, by their keys, or (`all`, the account just answered) every
  // one; a due message read again from its file or session, untranslated, too.
  retryWaiting(due: ReadonlySet<string>, all: boolean): void;
  // The message no longer waits for what runs for it; answers that flight.
  forget(id: string): Flight | undefined;
  // Empties the queue and lets every running translation go; answers what
  // each message's translation was, so that the caller can put it back.
  halt(): Map<string, Flight>;
  // The message as it stands without its running translation's partial text.
  settled(m: ConversationMessage): ConversationMessage;
  // Translates again the newest of the shown messages that were translated
  // into another language than the user's, as new entries are; the earlier
  // ones wait to be asked for, as history does.
  translateInLanguage(): void;
}

export function createTranslationQueue(
  access: StoreAccess,
  saver: Pick<Saver, "saveCurrent">,
  copy: (text: string) => Promise<void>,
  waits: Pick<AccountWaits, "failed">,
): TranslationQueue {
  const { get, set, settings, stepCache, switches } = access;
  // The translation each message waits for, by message id; one that is no
  // longer its message's (stopped, retried, removed) writes nothing.
  const flights = new Map<string, Flight>();
  let queue: string[] = [];
  let workerRunning = false;
  const find = (id: string) => findMessage(get, id);
  const native = () => languages(access).nativeLanguage;

  function failed(ids: string[], error: CommandError): void {
    const failing = new Set(ids);
    if (waitsForAccount(error)) {
      const { id: conversation, messages } = get();
      for (const m of messages) if (failing.has(m.id)) waits.failed(conversation, waitKey(m));
    }
    set((s) => ({
      messages: s.messages.map((m) => (failing.has(m.id) ? { ...m, error, working: false, backlog: false } : m)),
    }));
  }

  async function translateOne(id: string): Promise<void> {
    const noted = switches.count;
    const { messages } = get();
    const position = indexOfId(messages, id);
    if (position < 0) return;
    const message = messages[position];
    // A session prompt holds its AI-language text and is translated back.
    const backwards = isBackwardsPrompt(message, native());
    const side: Side = backwards ? "original" : "translation";
    const role: Role = backwards ? "ai" : message.role;
    const text = backwards ? message.translation : message.original;
    const context = buildContext(messages, position, role);
    // The languages asked in: the result is in them, whatever the user
    // chooses while it runs.
    const asked = languages(access);
    const language = role === "ai" ? asked.nativeLanguage : asked.aiLanguage;
    const flight: Flight = { translationId: id, side, before: message[side] };
    flights.set(id, flight);
    const current = () => flights.get(id) === flight && switches.count === noted;
    // The newest snapshot is drawn after the next paint: a message that just
    // came is painted before the first words of its translation are drawn,
    // and snapshots that come quicker than frames are drawn once.
    let snapshot: string | null = null;
    const showSnapshot = () => {
      const partial = snapshot;
      snapshot = null;
      if (partial !== null && current()) patchMessage(set, id, (m) => ({ ...m, [side]: partial }));
    };
    try {
      const result = await backend.translate(id, text, role, context, (partial) => {
        if (!current()) return;
        if (snapshot === null) afterNextPaint(showSnapshot);
        snapshot = partial;
      });
      if (!current()) return;
      flights.delete(id);
      // Made in a language the user has left meanwhile: kept as it is, and
      // asked again in the user's.
      const again = message.source != null && role === "ai" && language !== native();
      patchMessage(set, id, (m) => ({ ...m, [side]: result, language, working: again, backlog: again && !!m.backlog }));
      if (hasCachedKind(message)) stepCache.store(asked, message.original, result);
      saver.saveCurrent();
      if (message.role === "me" && !backwards && settings().copiesTranslation) void copy(result);
      if (again) enqueue([id]);
    } catch (error) {
      const failure = toCommandError(error);
      if (!current()) return;
      flights.delete(id);
      // What streamed before the failure is no translation: the side goes
      // back to what it held, so that a retry, not a save, comes next.
      patchMessage(set, id, (m) => withoutPartial(m, flight));
      if (failure.code === "cancelled") return;
      failed([id], failure);
    }
  }

  async function translateBatch(ids: string[]): Promise<void> {
    const noted = switches.count;
    const asked = languages(access);
    const language = asked.nativeLanguage;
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
        if (switches.count !== noted) return;
        const left = members();
        for (const id of left) flights.delete(id);
        // Cancelled for the one step that led it (removed or retried):
        // the others are queued again.
        if (failure.code === "cancelled") enqueue(left.filter((id) => stillWaits(id)));
        else failed(left, failure);
        return;
      }
      if (switches.count !== noted) return;
      const list = parseNumberedList(answer, ids.length);
      if (!list || list.lead !== "") {
        // One request per step; a stop or a switch meanwhile ends the rest.
        for (const id of ids) {
          if (switches.count !== noted) return;
          if (flights.get(id) !== flight) continue;
          if (stillWaits(id)) await translateOne(id);
          else flights.delete(id);
        }
        return;
      }
      ids.forEach((_, k) => stepCache.store(asked, originals[k], list.options[k]));
      const left = new Set(members());
      for (const id of left) flights.delete(id);
      const item = new Map(ids.map((id, k) => [id, list.options[k]]));
      const again = language !== native();
      set((s) => ({
        messages: s.messages.map((m) =>
          left.has(m.id) && m.working
            ? { ...m, translation: item.get(m.id)!, language, working: again, backlog: again && !!m.backlog }
            : m,
        ),
      }));
      saver.saveCurrent();
      if (again) enqueue([...left].filter((id) => stillWaits(id)));
    } finally {
      for (const id of members()) flights.delete(id);
    }
  }

  function stillWaits(id: string): boolean {
    const m = find(id);
    return !!m && m.working && needsTranslation(m, native());
  }

  async function runWorker(): Promise<void> {
    if (workerRunning) return;
    workerRunning = true;
    try {
      while (queue.length > 0) {
        const { batch, rest } = takeBatch(queue, find, (id) => flights.has(id), native());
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

  function translateHistory(ids: string[]): void {
    const chosen = new Set(ids);
    const langs = languages(access);
    let hits = 0;
    set((s) => ({
      messages: s.messages.map((m) => {
        if (!chosen.has(m.id) || !hasCachedKind(m) || !needsTranslation(m, langs.nativeLanguage)) return m;
        const hit = stepCache.lookup(langs, m.original);
        if (hit === undefined) return m;
        hits += 1;
        return { ...m, translation: hit, language: langs.nativeLanguage };
      }),
    }));
    if (hits > 0) saver.saveCurrent();
    const waiting = get().messages.filter((m) => chosen.has(m.id) && !m.working && needsTranslation(m, langs.nativeLanguage));
    const ordered = [...waiting.filter((m) => !hasStepExtra(m)), ...waiting.filter(hasStepExtra)].map((m) => m.id);
    const queued = new Set(ordered);
    set((s) => ({ messages: s.messages.map((m) => (queued.has(m.id) ? { ...m, working: true, backlog: true } : m)) }));
    enqueue(ordered);
  }

  function forget(id: string): Flight | undefined {
    const running = flights.get(id);
    flights.delete(id);
    return running;
  }

  async function retry(id: string): Promise<void> {
    // Whatever still runs for it ends here; a batch it led is cancelled,
    // and the batch's other steps are queued again.
    if (forget(id)?.translationId === id) backend.cancelTranslation(id).catch(ignore);
    patchMessage(set, id, (m) => ({
      ...m,
      error: null,
      working: true,
      // A session prompt waiting for its own-language text, or for it in the
      // user's language, keeps its source.
      translation: m.role === "me" && (m.original === "" || inOtherLanguage(m, native())) ? m.translation : "",
    }));
    await translateOne(id);
  }

  function waitsAgain(m: ConversationMessage, due: ReadonlySet<string>, all: boolean): boolean {
    if (m.working) return false;
    if (waitsForAccount(m.error)) return all || due.has(waitKey(m));
    if (m.error || !due.has(waitKey(m))) return false;
    return m.source == null ? m.translation === "" && m.original !== "" : needsTranslation(m, native());
  }

  function translateInLanguage(): void {
    const language = native();
    const { messages } = get();
    const stale: string[] = [];
    let seen = 0;
    for (let i = messages.length - 1; i >= 0 && seen < RECENT_ENTRIES; i--) {
      const m = messages[i];
      if (m.source == null) continue;
      seen += 1;
      if (!m.working && inOtherLanguage(m, language) && needsTranslation(m, language)) stale.push(m.id);
    }
    if (stale.length === 0) return;
    stale.reverse();
    const queued = new Set(stale);
    set((s) => ({ messages: s.messages.map((m) => (queued.has(m.id) ? { ...m, working: true } : m)) }));
    enqueue(stale);
  }

  // Typed texts go at once, as when they were sent; the session's messages
  // queue up again in their order, steps batched.
  function retryWaiting(due: ReadonlySet<string>, all: boolean): void {
    if (!all && due.size === 0) return;
    const failing = get().messages.filter((m) => waitsAgain(m, due, all));
    if (failing.length === 0) return;
    const again = new Set(failing.map((m) => m.id));
    set((s) => ({ messages: s.messages.map((m) => (again.has(m.id) ? { ...m, error: null, working: true } : m)) }));
    for (const m of failing) if (m.source === undefined) void translateOne(m.id);
    enqueue(failing.filter((m) => m.source !== undefined).map((m) => m.id));
  }

  function halt(): Map<string, Flight> {
    queue = [];
    const stopped = new Map(flights);
    flights.clear();
    return stopped;
  }

  return {
    translateOne,
    enqueue,
    translateHistory,
    retry,
    retryWaiting,
    forget,
    halt,
    translateInLanguage,
    settled: (m) => (flights.size === 0 && !m.answering ? m : withoutPartial(m, flights.get(m.id))),
  };
}
