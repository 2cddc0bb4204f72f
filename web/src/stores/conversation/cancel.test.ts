// What a stopped, removed or retried translation leaves behind: the side it
// was filling as before, one request per message, and the rest of a batch
// or of the own-words answers going on.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Conversation, Entry, SessionUpdate, Settings } from "../../backend/types";
import { entry, message, step } from "../../test/messages";
import { commandError, fakeBackend, nextPaint, settle } from "../../test/fakeBackend";
import { useAppStore } from "../app";
import { isFinishedDraft } from "./messageKinds";
import { createStepCache } from "./stepCache";
import { createConversationStore } from "./store";
import type { ConversationMessage } from "./types";

vi.mock("../../backend", async (original) => {
  const { fakeBackend } = await import("../../test/fakeBackend");
  return { ...(await original<object>()), backend: fakeBackend.backend };
});

const session = { agent: "claude-code" as const, id: "s1", title: "Session one" };
const conversationId = "claude-code-s1";
let store: ReturnType<typeof createConversationStore>;
// The saved conversations, as the program keeps them.
let saved: Map<string, Conversation>;

beforeEach(() => {
  fakeBackend.reset();
  fakeBackend.holdTranslations({ cancels: true });
  saved = new Map();
  fakeBackend.on("saveConversation", (c: Conversation) => void saved.set(c.id, structuredClone(c)));
  fakeBackend.on("loadConversation", (id: string) => {
    const c = saved.get(id);
    if (!c) throw commandError("missing");
    return structuredClone(c);
  });
  useAppStore.setState({ settings: { nativeLanguage: "ja", aiLanguage: "en", copiesTranslation: false, followsSessions: true } as Settings });
  const items = new Map<string, string>();
  store = createConversationStore(createStepCache(() => ({ getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v) })));
});

const state = () => store.getState();
const byId = (id: string) => state().messages.find((m) => m.id === id)!;
const bySource = (source: string) => state().messages.find((m) => m.source === source)!;
const show = (messages: ConversationMessage[]) => store.setState({ id: conversationId, session, messages });
const update = (entries: Entry[], fields: Partial<SessionUpdate> = {}): SessionUpdate => ({
  session,
  conversationId,
  reason: "reply",
  whole: false,
  active: Date.now(),
  entries,
  standing: { working: true, running: 0 },
  ...fields,
});
const known = () => message({ id: "k", source: "k", original: "Known", translation: "既知" });
const savedTexts = () => JSON.stringify(fakeBackend.named("saveConversation"));

// Answers every running translation, batches item by item, until none runs.
async function answerAll(suffix = (text: string) => (text.startsWith("1. ") ? "batch" : "one")) {
  for (let round = 0; round < 10 && fakeBackend.live().length > 0; round++) {
    for (const p of fakeBackend.live()) {
      const tag = suffix(p.text);
      p.resolve(p.text.split("\n").map((line) => `${line} (${tag})`).join("\n"));
    }
    await settle();
  }
  expect(fakeBackend.live()).toEqual([]);
}

describe("a stopped translation", () => {
  // How each kind of message comes to stream, the side it fills, and the
  // session's entries when it is read again.
  const starts: [string, () => Promise<unknown>, () => ConversationMessage, "original" | "translation", Entry[]][] = [
    [
      "a session reply from the queue",
      async () => {
        show([known()]);
        await state().follow(update([entry("k", { text: "Known" }), entry("r", { text: "The cart is fixed." })]));
      },
      () => bySource("r"),
      "translation",
      [entry("k", { text: "Known" }), entry("r", { text: "The cart is fixed." })],
    ],
    [
      "a session prompt translated back",
      async () => {
        show([known(), message({ id: "p", role: "me", source: "p", original: "", translation: "Fix the cart" })]);
        void state().retry("p");
      },
      () => byId("p"),
      "original",
      [entry("k", { text: "Known" }), entry("p", { role: "me", text: "Fix the cart" })],
    ],
    [
      "a typed draft",
      async () => {
        store.setState({ id: "new-session", session: null, messages: [] });
        void state().send("カートを直して", "me");
      },
      () => state().messages[0],
      "translation",
      [],
    ],
  ];

  it.each(starts)("%s leaves its side as before, late snapshots and all, and is never saved half done", async (_name, start, shown, side) => {
    await start();
    await settle();
    const [running] = fakeBackend.live();
    running.snapshot("Hal");
    await nextPaint();
    expect(shown()[side]).toBe("Hal");
    state().stop();
    // The program may still send a snapshot before the cancel reaches it.
    running.snapshot("Half of it");
    await settle();
    await nextPaint();
    expect(running.settled).toBe(true);
    expect(shown()).toMatchObject({ [side]: "", working: false, error: null });
    expect(isFinishedDraft(shown())).toBe(false);
    expect(savedTexts()).not.toMatch(/Hal/);
  });

  it.each(starts)("%s: a switch saves no half translation, and shown again it is not taken as translated", async (_name, start, shown, side, entries) => {
    await start();
    await settle();
    const before = { id: state().id, message: shown() };
    fakeBackend.live()[0].snapshot("Hal");
    saved.set("other", { id: "other", title: "Other", updated: "2026-12-14T09:00:00.000Z", messages: [] });
    await state().open("other");
    await settle();
    expect(savedTexts()).not.toMatch(/Hal/);

    // Back again: the session is read anew, the draft from its saved form.
    fakeBackend.on("openSession", () => update(entries, { whole: true, reason: "opened" }));
    store.setState({ listed: [{ session, conversationId, active: Date.now() }] });
    await state().open(before.id);
    await settle();
    const again = state().messages.find((m) => m.id === before.message.id || (m.source != null && m.source === before.message.source))!;
    expect(again[side]).not.toBe("Hal");
    expect(isFinishedDraft(again)).toBe(false);
    // A session reply is queued again by itself; the others wait for the user.
    expect(fakeBackend.live().map((p) => p.text)).toEqual(before.message.source === "r" ? ["The cart is fixed."] : []);
  });

  it.each(starts)("%s that fails mid-stream keeps its side as before, with the failure to retry", async (_name, start, shown, side) => {
    await start();
    await settle();
    const [running] = fakeBackend.live();
    running.snapshot("Hal");
    running.reject(commandError("network", "the connection closed before the translation was finished"));
    await settle();
    expect(shown()).toMatchObject({ [side]: "", working: false, error: { code: "network" } });
    expect(isFinishedDraft(shown())).toBe(false);
  });

  it("saves no half translation while it streams", async () => {
    store.setState({ id: "new-session", session: null, messages: [] });
    void state().send("一つ目", "me");
    void state().send("二つ目", "me");
    await settle();
    const [first, second] = fakeBackend.live();
    first.snapshot("Hal");
    second.resolve("Second");
    await settle();
    const [conversation] = fakeBackend.named("saveConversation").at(-1) as [Conversation];
    expect(conversation.messages.map((m) => [m.original, m.translation])).toEqual([
      ["一つ目", ""],
      ["二つ目", "Second"],
    ]);
  });

  it("a session prompt that takes the window saves the drafts left behind without half translations", async () => {
    store.setState({ recents: [{ id: "new-session", title: "t", updated: new Date().toISOString(), agent: null, project: null }] });
    store.setState({ id: "new-session", session: null, messages: [] });
    void state().send("設定を開いて", "me");
    void state().send("テストも", "me");
    await settle();
    const [pasted, streaming] = fakeBackend.live();
    pasted.resolve("Open the settings dialog");
    streaming.snapshot("Hal");
    await settle();
    const sessionB = { agent: "claude-code" as const, id: "b", title: "B" };
    await state().follow(
      update([entry("p0", { role: "me", text: "Earlier" }), entry("p", { role: "me", text: "Open the settings dialog" })], {
        session: sessionB,
        conversationId: "claude-code-b",
        reason: "prompt",
        whole: true,
      }),
    );
    expect(state().id).toBe("claude-code-b");
    expect(saved.get("new-session")?.messages.map((m) => [m.original, m.translation])).toEqual([["テストも", ""]]);
    expect(savedTexts()).not.toMatch(/Hal/);
  });

  it("an own-words answer stopped mid-stream keeps the words and drops the half translation", async () => {
    show([question("q")]);
    void state().answerInOwnWords("q", "SQLiteで");
    await settle();
    const [running] = fakeBackend.live();
    running.snapshot("Use SQ");
    state().stop();
    running.snapshot("Use SQLi");
    await settle();
    expect(byId("q")).toMatchObject({ answering: false, answerError: null, extra: { own: { original: "SQLiteで", translation: "" } } });
  });

  it("an own-words answer that fails mid-stream keeps the words, not the half translation", async () => {
    show([question("q")]);
    void state().answerInOwnWords("q", "SQLiteで");
    await settle();
    const [running] = fakeBackend.live();
    running.snapshot("Use SQ");
    running.reject(commandError("network", "the connection closed before the translation was finished"));
    await settle();
    expect(byId("q")).toMatchObject({
      answering: false,
      answerError: { code: "network" },
      extra: { own: { original: "SQLiteで", translation: "" } },
    });
  });
});

function question(id: string): ConversationMessage {
  return message({
    id,
    source: id,
    original: `Which database for ${id}?`,
    translation: `${id}のデータベースは？`,
    extra: { kind: "question", call: `c-${id}`, ask: `Which database for ${id}?`, options: ["Postgres"], multiple: false },
  });
}

describe("answers in the user's own words", () => {
  it.each([
    ["in the order asked", [0, 1]],
    ["the second first", [1, 0]],
  ])("two questions resolve each on its own, answered %s", async (_name, order) => {
    show([question("q1"), question("q2")]);
    void state().answerInOwnWords("q1", "一つ目");
    void state().answerInOwnWords("q2", "二つ目");
    await settle();
    const running = fakeBackend.live();
    expect(running.map((p) => p.id)).toEqual(["q1:own", "q2:own"]);
    for (const k of order) {
      running[k].snapshot(`half ${k}`);
      running[k].resolve(`answer ${k}`);
      await settle();
    }
    expect(["q1", "q2"].map((id) => [byId(id).answering, byId(id).extra])).toEqual([
      [false, expect.objectContaining({ own: { original: "一つ目", translation: "answer 0" } })],
      [false, expect.objectContaining({ own: { original: "二つ目", translation: "answer 1" } })],
    ]);
  });

  it("a newer answer to the same question replaces the older", async () => {
    show([question("q1")]);
    void state().answerInOwnWords("q1", "古い");
    await settle();
    void state().answerInOwnWords("q1", "新しい");
    await settle();
    const [older, newer] = fakeBackend.pending;
    expect(older.settled).toBe(true);
    older.resolve("Old");
    newer.resolve("New");
    await settle();
    expect(byId("q1")).toMatchObject({ answering: false, extra: { own: { original: "新しい", translation: "New" } } });
  });
});

describe("one step of a running batch", () => {
  const steps = ["s1", "s2", "s3"];

  async function runningBatch() {
    show([known()]);
    await state().follow(update([entry("k", { text: "Known" }), ...steps.map((s) => entry(s, { text: `cmd ${s}`, extra: step(`cmd ${s}`) }))]));
    await settle();
    expect(fakeBackend.live().map((p) => [p.id, p.text])).toEqual([[bySource("s1").id, "1. cmd s1\n2. cmd s2\n3. cmd s3"]]);
  }

  it.each([
    ["removing the first", "remove", "s1", [["s2", "1. cmd s2\n2. cmd s3"]], { s2: "batch", s3: "batch" }],
    ["retrying the first", "retry", "s1", [["s1", "cmd s1"], ["s2", "1. cmd s2\n2. cmd s3"]], { s1: "one", s2: "batch", s3: "batch" }],
    ["removing the second", "remove", "s2", [["s1", "1. cmd s1\n2. cmd s2\n3. cmd s3"]], { s1: "batch", s3: "batch" }],
    ["retrying the second", "retry", "s2", [["s1", "1. cmd s1\n2. cmd s2\n3. cmd s3"], ["s2", "cmd s2"]], { s1: "batch", s2: "one", s3: "batch" }],
  ] as const)("%s cancels only that step", async (_name, action, target, running, translated) => {
    await runningBatch();
    const ids = Object.fromEntries(steps.map((s) => [bySource(s).id, s]));
    if (action === "remove") state().remove(bySource(target).id);
    else void state().retry(bySource(target).id);
    await settle();
    expect(fakeBackend.live().map((p) => [ids[p.id], p.text])).toEqual(running);
    await answerAll();
    expect(state().messages.slice(1).map((m) => [m.source, m.translation, m.working])).toEqual(
      Object.entries(translated).map(([s, tag]) => [s, `cmd ${s} (${tag})`, false]),
    );
  });
});

describe("a retry during a session update", () => {
  const failure = commandError("server_unreachable");

  it.each([
    ["a reply", entry("r1", { text: "reply r1" }), [entry("r2", { text: "reply r2" })], [["r1", "reply r1"], ["r2", "reply r2"]]],
    [
      "a step",
      entry("s1", { text: "cmd s1", extra: step("cmd s1") }),
      [entry("s2", { text: "cmd s2", extra: step("cmd s2") }), entry("s3", { text: "cmd s3", extra: step("cmd s3") })],
      [["s1", "cmd s1"], ["s2", "1. cmd s2\n2. cmd s3"]],
    ],
  ] as const)("of %s sends one request per message", async (_name, failed, added, requests) => {
    show([known(), message({ id: failed.key, source: failed.key, original: failed.text, extra: failed.extra, error: failure })]);
    void state().retry(failed.key);
    await state().follow(update([entry("k", { text: "Known" }), failed, ...added]));
    await settle();
    const sources = new Map(state().messages.map((m) => [m.id, m.source]));
    await answerAll();
    expect(fakeBackend.named("translate").map(([id, text]) => [sources.get(id as string), text])).toEqual(requests);
    expect(state().messages.map((m) => [m.working, m.translation === ""])).toEqual(state().messages.map(() => [false, false]));
  });
});
