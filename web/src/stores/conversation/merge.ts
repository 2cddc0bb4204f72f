// Merging a session's entries into the shown messages, by entry key.
import type { Entry } from "../../backend/types";
import { RECENT_ENTRIES } from "./constants";
import { matchDrafts, MatchBudget } from "./matchDrafts";
import { messageFromEntry, type StepLookup } from "./messageFromEntry";
import { isDraft, isFinishedDraft, isYoung, nowText } from "./messageKinds";
import type { ConversationMessage, MessageExtra } from "./types";

export interface MergeContext {
  now: number;
  cached: StepLookup;
  // The table cells each draft may fill against one prompt.
  budget: MatchBudget;
  // The user's language, which cached translations are in.
  language?: string;
}

function isPrompt(e: Entry): boolean {
  return e.role === "me" && e.extra == null;
}

// The list itself when its drafts stand last already, as they mostly do.
export function draftsLast(messages: ConversationMessage[]): ConversationMessage[] {
  let draftSeen = false;
  for (const m of messages) {
    if (isDraft(m)) draftSeen = true;
    else if (draftSeen) return [...messages.filter((m) => !isDraft(m)), ...messages.filter(isDraft)];
  }
  return messages;
}

function bareExtra(extra: MessageExtra | undefined): string {
  if (!extra) return "";
  const { answer: _answer, own: _own, ...rest } = extra;
  return JSON.stringify(rest);
}

// A shown message for an entry seen again: it takes the entry's pictures and
// extra when the entry has either; a question keeps its own-words answer.
function refreshed(m: ConversationMessage, e: Entry): ConversationMessage {
  if (!e.pictures && !e.extra) return m;
  if (JSON.stringify(m.pictures) === JSON.stringify(e.pictures) && bareExtra(m.extra) === bareExtra(e.extra)) return m;
  const next: ConversationMessage = { ...m, pictures: e.pictures, extra: e.extra };
  if (!e.pictures) delete next.pictures;
  if (!e.extra) delete next.extra;
  else if (e.extra.kind === "question" && m.extra?.kind === "question" && m.extra.own) {
    next.extra = { ...e.extra, own: m.extra.own };
  }
  return next;
}

// The user's prompt, as the drafts it was pasted from, or as its entry.
function promptMessage(
  e: Entry,
  pool: ConversationMessage[],
  used: Set<string>,
  ctx: MergeContext,
  translateNow: boolean,
): { message: ConversationMessage; merged: ConversationMessage[] } {
  const kept = matchDrafts(e.text, pool, ctx.budget);
  if (!kept) return { message: messageFromEntry(e, translateNow, ctx.cached, ctx.now, ctx.language), merged: [] };
  for (const d of kept) used.add(d.id);
  const message: ConversationMessage = {
    id: kept[0].id,
    role: "me",
    original: kept.map((d) => d.original).join("\n\n"),
    translation: e.text,
    date: nowText(ctx.now),
    source: e.key,
    working: false,
    error: null,
  };
  if (e.pictures) message.pictures = e.pictures;
  return { message, merged: kept };
}

// Rebuilds the message list from a whole session.
export function mergeEntries(
  shown: ConversationMessage[],
  entries: Entry[],
  candidates: ConversationMessage[],
  used: Set<string>,
  ctx: MergeContext,
): ConversationMessage[] {
  const bySource = new Map<string, ConversationMessage>();
  for (const m of shown) if (m.source != null) bySource.set(m.source, m);
  let lastKnown = entries.length - 1;
  while (lastKnown >= 0 && !bySource.has(entries[lastKnown].key)) lastKnown -= 1;
  let matchingStart = entries.length;
  if (lastKnown >= 0) matchingStart = lastKnown + 1;
  else {
    const mine = entries.flatMap((e, i) => (e.role === "me" ? [i] : []));
    if (mine.length > 0) matchingStart = mine[Math.max(0, mine.length - 3)];
  }
  // A session seen for the first time shows its history untranslated.
  const translatesItself = (i: number) => lastKnown >= 0 && i > lastKnown && i >= entries.length - RECENT_ENTRIES;
  const young = (m: ConversationMessage) => isYoung(m, ctx.now);
  const pool = [...shown.filter(isFinishedDraft), ...candidates].filter(young);
  const adopted = new Set<string>();
  const built: ConversationMessage[] = [];
  // The shown messages' sources met among the entries; the others are gone.
  const met = new Set<string>();

  entries.forEach((e, i) => {
    const known = bySource.get(e.key);
    if (known) {
      met.add(e.key);
      built.push(refreshed(known, e));
    } else if (isPrompt(e)) {
      if (i >= matchingStart) {
        const available = pool.filter((d) => !used.has(d.id));
        built.push(promptMessage(e, available, used, ctx, translatesItself(i)).message);
      } else {
        built.push(messageFromEntry(e, false, ctx.cached, ctx.now, ctx.language));
      }
    } else if (e.extra) {
      built.push(messageFromEntry(e, translatesItself(i), ctx.cached, ctx.now, ctx.language));
    } else {
      const twin = shown.find((m) => m.role === "ai" && m.source == null && !adopted.has(m.id) && m.original === e.text);
      if (twin) {
        adopted.add(twin.id);
        built.push({ ...twin, source: e.key });
      } else {
        built.push(messageFromEntry(e, translatesItself(i), ctx.cached, ctx.now, ctx.language));
      }
    }
  });

  const gone = met.size === bySource.size ? [] : shown.filter((m) => m.source != null && !met.has(m.source));
  const loose = shown.filter(
    (m) => m.source == null && !adopted.has(m.id) && !used.has(m.id) && (!isDraft(m) || young(m) || m.working),
  );
  return draftsLast([...gone, ...built, ...loose]);
}

// Appends what is new in a part of the session.
export function appendEntries(
  shown: ConversationMessage[],
  entries: Entry[],
  candidates: ConversationMessage[],
  used: Set<string>,
  ctx: MergeContext,
): ConversationMessage[] {
  // The entries shown already. An update brings few entries and the list
  // holds many messages: the messages are looked up among the entries' keys,
  // not the other way round, which filled a set with every shown source.
  const keys = new Set(entries.map((e) => e.key));
  const sources = new Set<string>();
  for (const m of shown) if (m.source != null && keys.has(m.source)) sources.add(m.source);
  let last = -1;
  entries.forEach((e, i) => {
    if (sources.has(e.key)) last = i;
  });
  let previousPrompt: string | undefined;
  for (let i = shown.length - 1; i >= 0 && previousPrompt === undefined; i--) {
    const m = shown[i];
    if (m.role === "me" && m.source != null) previousPrompt = m.date;
  }
  // An entry seen before comes again when a later line changed it (a step's
  // outcome): its message takes the new extra where it stands.
  const seenAgain = new Map(entries.slice(0, last + 1).map((e) => [e.key, e]));
  let list =
    seenAgain.size === 0
      ? [...shown]
      : shown.map((m) => {
          const again = m.source != null ? seenAgain.get(m.source) : undefined;
          return again ? refreshed(m, again) : m;
        });
  for (const e of entries.slice(last + 1)) {
    if (e.extra) {
      list.push(messageFromEntry(e, true, ctx.cached, ctx.now, ctx.language));
    } else if (e.role === "me") {
      const pool = [...list.filter(isFinishedDraft), ...candidates].filter((d) => !used.has(d.id));
      const { message, merged } = promptMessage(e, pool, used, ctx, true);
      const gone = new Set(merged.map((d) => d.id));
      // A finished draft written before the previous prompt was never pasted.
      const stale = (m: ConversationMessage) => previousPrompt !== undefined && isFinishedDraft(m) && m.date < previousPrompt;
      list = list.filter((m) => !gone.has(m.id) && !stale(m));
      list.push(message);
    } else {
      const twin = list.findIndex((m) => m.role === "ai" && m.source == null && m.original === e.text);
      if (twin >= 0) list[twin] = { ...list[twin], source: e.key };
      else list.push(messageFromEntry(e, true, ctx.cached, ctx.now, ctx.language));
    }
  }
  return draftsLast(list);
}
