import { describe, expect, it } from "vitest";
import type { Entry } from "../../backend/types";
import { entry, message, step, thought } from "../../test/messages";
import { markAwaited } from "./followRules";
import { MatchBudget } from "./matchDrafts";
import { appendEntries, draftsLast, mergeEntries, type MergeContext } from "./merge";
import { messageFromEntry } from "./messageFromEntry";
import type { ConversationMessage } from "./types";

const NOW = Date.parse("2026-12-14T12:00:00.000Z");
const hoursAgo = (h: number) => new Date(NOW - h * 3600_000).toISOString();
const noCache = () => undefined;
const ctx = (): MergeContext => ({ now: NOW, cached: noCache, budget: new MatchBudget() });
const prompt = (key: string, text: string): Entry => entry(key, { role: "me", text });
const shape = (m: ConversationMessage) => [m.source ?? m.id, m.original, m.translation, m.working];

describe("draftsLast", () => {
  const d = (id: string) => message({ id, role: "me" });
  const s = (id: string) => message({ id, source: id });
  it.each([
    ["no drafts", [s("a"), s("b")], ["a", "b"], true],
    ["drafts already last", [s("a"), d("x"), d("y")], ["a", "x", "y"], true],
    ["a draft before a session message goes last", [d("x"), s("a"), d("y"), s("b")], ["a", "b", "x", "y"], false],
    ["nothing", [], [], true],
  ])("%s", (_name, list, ids, same) => {
    const result = draftsLast(list);
    expect(result.map((m) => m.id)).toEqual(ids);
    expect(result === list).toBe(same);
  });
});

describe("messageFromEntry", () => {
  const cached = (text: string) => (text === "ls -la" ? "一覧を表示" : undefined);
  it.each([
    ["an entry not to translate shows its text on both sides", entry("k", { text: "npm test", translate: false }), true, ["npm test", "npm test", false]],
    ["the user's prompt waits for a request", prompt("k", "fix it"), true, ["", "fix it", false]],
    ["a cached step is shown translated", entry("k", { text: "ls -la", extra: step() }), true, ["ls -la", "一覧を表示", false]],
    ["an unknown step is translated", entry("k", { text: "pwd", extra: step() }), true, ["pwd", "", true]],
    ["an agent text in history is not translated", entry("k", { text: "done" }), false, ["done", "", false]],
    ["a thought of 1200 units is translated", entry("k", { text: "t".repeat(1200), extra: thought() }), true, ["t".repeat(1200), "", true]],
    ["a thought of 1201 units waits", entry("k", { text: "t".repeat(1201), extra: thought() }), true, ["t".repeat(1201), "", false]],
  ])("%s", (_name, e, now, [original, translation, working]) => {
    const m = messageFromEntry(e, now, cached, NOW);
    expect([m.original, m.translation, m.working]).toEqual([original, translation, working]);
    expect(m).toMatchObject({ role: e.role, source: "k", error: null, date: "2026-12-14T12:00:00.000Z" });
  });
});

describe("mergeEntries (whole)", () => {
  it("shows a session opened for the first time untranslated, except an awaited question", () => {
    const question: Entry = entry("q", { text: "Which one?", extra: { kind: "question", call: "c1", ask: "Which one?", options: ["A", "B"], multiple: false } });
    const merged = mergeEntries([], [prompt("p", "start"), entry("r", { text: "ok" }), entry("s", { text: "ls", extra: step() }), question], [], new Set(), ctx());
    expect(merged.map((m) => m.working)).toEqual([false, false, false, false]);
    expect(markAwaited(merged).map((m) => m.working)).toEqual([false, false, false, true]);
  });

  it("translates only new entries among the last 40 after the last known one", () => {
    const known = message({ source: "e0", original: "text of e0", translation: "訳" });
    const entries = Array.from({ length: 51 }, (_, i) => entry(`e${i}`));
    const merged = mergeEntries([known], entries, [], new Set(), ctx());
    expect(merged[0]).toBe(known);
    expect(merged.filter((m) => m.working).map((m) => m.source)).toEqual(entries.slice(11).map((e) => e.key));
  });

  it("keeps messages the session no longer holds first and unsent ones last", () => {
    const gone = message({ source: "old", original: "a", translation: "b" });
    const kept = message({ source: "k1", original: "text of k1", translation: "訳" });
    const pasted = message({ role: "ai", original: "pasted text", translation: "貼" });
    const twin = message({ role: "ai", original: "text of k2", translation: "訳2" });
    const draftNew = message({ role: "me", original: "新しい", translation: "new one", date: hoursAgo(1) });
    const draftOld = message({ role: "me", original: "古い", translation: "old one", date: hoursAgo(13) });
    const draftOldWorking = message({ role: "me", original: "作業中", date: hoursAgo(13), working: true });
    const merged = mergeEntries([draftNew, gone, kept, pasted, twin, draftOld, draftOldWorking], [entry("k1"), entry("k2")], [], new Set(), ctx());
    expect(merged.map((m) => m.id)).toEqual([gone.id, kept.id, twin.id, pasted.id, draftNew.id, draftOldWorking.id]);
    expect(merged[2]).toMatchObject({ source: "k2", translation: "訳2" });
  });

  it("takes an entry's new extra and keeps a question's own-words answer", () => {
    const own = { original: "自分で", translation: "my own" };
    const shown = message({ source: "q", original: "Which?", translation: "どれ?", extra: { kind: "question", call: "c", ask: "Which?", options: ["A"], multiple: false, own } });
    const e = entry("q", { text: "Which?", extra: { kind: "question", call: "c", ask: "Which?", options: ["A", "B"], multiple: false } });
    const [merged] = mergeEntries([shown], [e], [], new Set(), ctx());
    expect(merged.extra).toEqual({ ...e.extra, own });
    const [same] = mergeEntries([merged], [e], [], new Set(), ctx());
    expect(same).toBe(merged);
  });

  it("merges the drafts pasted into a prompt at the matching start", () => {
    const d1 = message({ role: "me", original: "ダークモードを追加", translation: "Add a dark mode to the settings page", date: hoursAgo(1) });
    const d2 = message({ role: "me", original: "幅を覚えて", translation: "Remember the sidebar width between runs", date: hoursAgo(2) });
    const elsewhere = message({ role: "me", original: "古い下書き", translation: "Rename the project to something shorter", date: hoursAgo(13) });
    const used = new Set<string>();
    const entries = [prompt("p1", "Rename the project to something shorter"), prompt("p2", `${d2.translation}. ${d1.translation}.`), entry("r", { text: "Done." })];
    const merged = mergeEntries([d1], entries, [d2, elsewhere], used, ctx());
    expect(merged.map(shape)).toEqual([
      ["p1", "", "Rename the project to something shorter", false],
      ["p2", "幅を覚えて\n\nダークモードを追加", entries[1].text, false],
      ["r", "Done.", "", false],
    ]);
    expect(merged[1].id).toBe(d2.id);
    expect([...used]).toEqual([d2.id, d1.id]);
  });
});

describe("appendEntries (incremental)", () => {
  it("appends what follows the last known entry, translated at once", () => {
    const known = message({ source: "a", original: "x", translation: "y" });
    const merged = appendEntries([known], [entry("a"), entry("b"), entry("c", { text: "pwd", extra: step() })], [], new Set(), ctx());
    expect(merged.map(shape)).toEqual([["a", "x", "y", false], ["b", "text of b", "", true], ["c", "pwd", "", true]]);
  });

  it("merges a pasted draft, drops finished drafts older than the previous prompt and keeps drafts last", () => {
    const previous = message({ role: "me", source: "p0", original: "", translation: "earlier", date: hoursAgo(3) });
    const stale = message({ role: "me", original: "古い", translation: "never pasted", date: hoursAgo(4) });
    const pasted = message({ role: "me", original: "テストを直して", translation: "Fix the failing tests please", date: hoursAgo(1) });
    const typing = message({ role: "me", original: "入力中", working: true, date: hoursAgo(5) });
    const used = new Set<string>();
    const merged = appendEntries([previous, stale, pasted, typing], [prompt("p1", "Fix the failing tests please"), entry("r")], [], used, ctx());
    expect(merged.map((m) => m.id)).toEqual([previous.id, pasted.id, merged[2].id, typing.id]);
    expect(merged[1]).toMatchObject({ source: "p1", original: "テストを直して", translation: "Fix the failing tests please", working: false });
    expect([...used]).toEqual([pasted.id]);
  });

  it("adopts a pasted agent text instead of adding it again", () => {
    const pasted = message({ role: "ai", original: "text of b", translation: "訳" });
    const merged = appendEntries([pasted], [entry("b")], [], new Set(), ctx());
    expect(merged.map(shape)).toEqual([["b", "text of b", "訳", false]]);
    expect(merged[0].id).toBe(pasted.id);
  });

  it("gives a step seen again the outcome a later line told, where it stands, and appends what follows", () => {
    const edit: Entry = entry("s", { text: "README.md", translate: false, extra: { kind: "step", action: "edit", described: false } });
    const shown = [message({ source: "p", role: "me", original: "", translation: "add a line" }), messageFromEntry(edit, true, noCache, NOW)];
    const refused: Entry = { ...edit, extra: { kind: "step", action: "edit", described: false, outcome: "refused" } };
    const merged = appendEntries(shown, [refused, entry("r", { text: "Understood." })], [], new Set(), ctx());
    expect(merged.map((m) => m.source)).toEqual(["p", "s", "r"]);
    expect(merged[1]).toMatchObject({ id: shown[1].id, original: "README.md", translation: "README.md" });
    expect(merged[1].extra).toEqual(refused.extra);
    // Seen again unchanged, the same message stays.
    expect(appendEntries(merged, [refused], [], new Set(), ctx())[1]).toBe(merged[1]);
  });
});
