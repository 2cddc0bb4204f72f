import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Conversation, Entry, SessionUpdate, Settings } from "../../backend/types";
import { entry, message, thought } from "../../test/messages";
import { commandError, fakeBackend, settle } from "../../test/fakeBackend";
import { useAppStore } from "../app";
import { createStepCache } from "./stepCache";
import { createConversationStore } from "./store";
import type { ConversationMessage } from "./types";

vi.mock("../../backend", async (original) => {
  const { fakeBackend } = await import("../../test/fakeBackend");
  return { ...(await original<object>()), backend: fakeBackend.backend };
});

const MIN = 60_000;
const sessionA = { agent: "claude-code" as const, id: "a", title: "Session A" };
const sessionB = { agent: "claude-code" as const, id: "b", title: "Session B", project: "web" };
const standing = { working: true, running: 0 };

let store: ReturnType<typeof createConversationStore>;

beforeEach(() => {
  fakeBackend.reset();
  fakeBackend.on("loadConversation", () => {
    throw commandError("missing", "No such file");
  });
  useAppStore.setState({ settings: { nativeLanguage: "ja", aiLanguage: "en", copiesTranslation: true, followsSessions: true } as Settings });
  const items = new Map<string, string>();
  store = createConversationStore(createStepCache(() => ({ getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v) })));
});

function update(fields: Partial<SessionUpdate> = {}): SessionUpdate {
  return {
    session: sessionB,
    conversationId: "claude-code-b",
    reason: "reply",
    whole: true,
    active: Date.now() - 10 * MIN,
    entries: [],
    standing,
    ...fields,
  };
}
const prompt = (key: string, text: string): Entry => entry(key, { role: "me", text });
const showA = (messages: ConversationMessage[] = [message({ source: "x", original: "hello", translation: "こんにちは" })]) =>
  store.setState({ id: "claude-code-a", session: sessionA, messages });
const minutesAgo = (n: number) => new Date(Date.now() - n * MIN).toISOString();
const summary = (id: string, updated: string, agent: "claude-code" | null = "claude-code") => ({ id, title: id, updated, agent, project: null });

describe("taking over the window", () => {
  it("ignores a reply for another session, standing and all", async () => {
    showA();
    const before = store.getState();
    await store.getState().follow(update({ reason: "reply", entries: [entry("r")] }));
    expect(store.getState()).toBe(before);
    expect(fakeBackend.calls).toEqual([]);
  });

  it.each([
    ["active two hours ago, never saved", 120, [], false],
    ["active two hours ago, saved before", 120, [summary("claude-code-b", minutesAgo(180))], true],
    ["active ten minutes ago", 10, [summary("claude-code-a", minutesAgo(30))], true],
    ["active ten minutes ago, another conversation saved since", 10, [summary("claude-code-a", minutesAgo(5))], false],
  ])("an attached session %s", async (_name, minutes, recents, takesOver) => {
    showA();
    store.setState({ recents });
    await store.getState().follow(update({ reason: "attached", active: Date.now() - minutes * MIN, entries: [entry("r", { text: "Hi" })] }));
    expect(store.getState().id).toBe(takesOver ? "claude-code-b" : "claude-code-a");
    if (takesOver) expect(store.getState()).toMatchObject({ session: sessionB, standing, messages: [{ source: "r", original: "Hi", working: false }] });
  });

  it("switches on a prompt: saves the old conversation, shows the saved one and refreshes the list", async () => {
    const saved: Conversation = {
      id: "claude-code-b",
      title: "Session B",
      updated: minutesAgo(60),
      messages: [{ id: "m1", role: "ai", original: "Earlier", translation: "前に", date: minutesAgo(60), source: "e1" }],
      session: sessionB,
    };
    fakeBackend.on("loadConversation", () => saved);
    showA();
    await store.getState().follow(update({ reason: "prompt", whole: false, entries: [prompt("p", "go on")] }));
    // The old conversation is saved whole; the shown one, loaded from the
    // program, is saved by what changed.
    expect(fakeBackend.names()).toEqual(["openSession", "loadConversation", "saveConversation", "updateConversation", "listSessions"]);
    expect(fakeBackend.named("openSession")).toEqual([["claude-code", "b"]]);
    expect(store.getState().messages.map((m) => [m.id, m.source])).toEqual([
      ["m1", "e1"],
      [store.getState().messages[1].id, "p"],
    ]);
  });
});

describe("the draft", () => {
  it("is adopted by a lone first prompt without retiring its translations, and new-session is deleted", async () => {
    fakeBackend.holdTranslations();
    store.setState({ recents: [summary("new-session", minutesAgo(1), null)] });
    const sending = store.getState().send("ボタンを青くして", "me");
    const typing = store.getState().send("まだ翻訳中", "me");
    await settle();
    fakeBackend.pending[0].resolve("Make the button blue");
    await sending;
    const [finished, running] = store.getState().messages;

    await store.getState().follow(update({ reason: "prompt", entries: [prompt("p", "Make the button blue"), entry("r", { text: "Done." })] }));
    expect(store.getState()).toMatchObject({ id: "claude-code-b", session: sessionB });
    expect(store.getState().messages.map((m) => [m.id, m.source, m.original])).toEqual([
      [finished.id, "p", "ボタンを青くして"],
      [expect.any(String), "r", "Done."],
      [running.id, undefined, "まだ翻訳中"],
    ]);
    fakeBackend.pending[1].resolve("Still translating");
    await typing;
    expect(store.getState().messages[2]).toMatchObject({ translation: "Still translating", working: false });
    expect(fakeBackend.named("removeConversation")).toEqual([["new-session"]]);
    expect(store.getState().recents.map((r) => r.id)).toEqual(["claude-code-b"]);
  });

  it("merges drafts kept in the draft conversation into the shown session's prompt", async () => {
    showA();
    store.setState({ recents: [summary("new-session", minutesAgo(5), null)] });
    fakeBackend.on("loadConversation", (id: string) => {
      if (id !== "new-session") throw commandError("missing");
      return {
        id,
        title: "t",
        updated: minutesAgo(5),
        messages: [
          { id: "d1", role: "me", original: "設定を開いて", translation: "Open the settings dialog", date: minutesAgo(6) },
          { id: "d0", role: "me", original: "古い", translation: "An old draft", date: minutesAgo(60 * 13) },
        ],
      };
    });
    await store.getState().follow(update({ conversationId: "claude-code-a", session: sessionA, reason: "prompt", whole: false, entries: [prompt("p", "Open the settings dialog")] }));
    expect(store.getState().messages.at(-1)).toMatchObject({ id: "d1", source: "p", original: "設定を開いて", translation: "Open the settings dialog" });
    expect(fakeBackend.named("removeConversation")).toEqual([["new-session"]]);
  });
});

describe("what is translated", () => {
  it("shows a session opened for the first time untranslated, except the awaited question", async () => {
    fakeBackend.holdTranslations();
    store.setState({ id: "claude-code-b", session: sessionB, messages: [] });
    const question: Entry = entry("q", {
      text: "Which one?",
      extra: { kind: "question", call: "c1", ask: "Which one?", options: ["A", "B"], multiple: false },
    });
    await store.getState().follow(update({ reason: "opened", entries: [prompt("p", "start"), entry("r", { text: "Working on it" }), question] }));
    await settle();
    expect(fakeBackend.pending.map((p) => p.text)).toEqual(["Which one?"]);
    expect(store.getState().messages.map((m) => m.working)).toEqual([false, false, true]);
  });

  it.each([
    [1200, ["t".repeat(1200)]],
    [1201, []],
  ])("a thought of %i units is translated by itself: %j", async (length, translated) => {
    fakeBackend.holdTranslations();
    store.setState({ id: "claude-code-b", session: sessionB, messages: [message({ source: "k", original: "a", translation: "b" })] });
    await store.getState().follow(update({ whole: false, entries: [entry("t", { text: "t".repeat(length), extra: thought() })] }));
    await settle();
    expect(fakeBackend.pending.map((p) => p.text)).toEqual(translated);
  });

  it("shows the option whose reply begins the next prompt as picked, the longer reply winning", async () => {
    fakeBackend.on("translate", () => "訳");
    store.setState({ id: "claude-code-b", session: sessionB, messages: [message({ source: "k", original: "a", translation: "b" })] });
    const question: Entry = entry("q", {
      text: "Which database?",
      extra: { kind: "question", call: "c1", ask: "Which database?", options: ["Postgres", "SQLite"], multiple: false, replies: ["Yes", "Yes, SQLite"] },
    });
    await store.getState().follow(update({ whole: false, entries: [question, prompt("p", "Yes, SQLite   please")] }));
    expect(store.getState().messages[1].extra).toMatchObject({ answer: { picked: ["SQLite"], dismissed: false } });
  });

  it("takes the standing but saves nothing when nothing changed", async () => {
    const shown = [message({ source: "r", original: "text of r", translation: "訳" })];
    store.setState({ id: "claude-code-b", session: sessionB, messages: shown });
    await store.getState().follow(update({ whole: true, active: 42, entries: [entry("r")], standing: { working: true, running: 3 } }));
    expect(store.getState()).toMatchObject({ standing: { running: 3 }, active: 42 });
    expect(store.getState().messages).toBe(shown);
    expect(fakeBackend.calls).toEqual([]);
  });
});

describe("the follow chain", () => {
  it("applies updates in arrival order and goes on after a failure", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let release: (value: unknown) => void = () => {};
    fakeBackend.on("loadConversation", () => new Promise((_, reject) => (release = reject)));
    showA();
    const first = store.getState().follow(update({ reason: "prompt", entries: [prompt("p", "go")] }));
    const second = store.getState().follow(update({ conversationId: "claude-code-a", session: sessionA, whole: false, entries: [entry("n", { text: "next" })] }));
    await settle();
    expect(store.getState().messages.map((m) => m.source)).toEqual(["x"]);
    release(commandError("internal", "the program failed"));
    await first;
    await second;
    expect(error).toHaveBeenCalledWith("Could not follow the session", { code: "internal", detail: "the program failed" });
    expect(store.getState()).toMatchObject({ id: "claude-code-a" });
    expect(store.getState().messages.map((m) => m.source)).toEqual(["x", "n"]);
    error.mockRestore();
  });
});

describe("an update that meets a switch while it awaits", () => {
  const sessionC = { agent: "claude-code" as const, id: "c", title: "Session C" };
  const draft = { id: "d1", role: "me" as const, original: "設定を開いて", translation: "Open the settings dialog", date: minutesAgo(3) };
  const savedC: Conversation = {
    id: "claude-code-c",
    title: "Session C",
    updated: minutesAgo(30),
    messages: [{ id: "c1", role: "ai", original: "In C", translation: "Cで", date: minutesAgo(30), source: "ce" }],
    session: sessionC,
  };
  const draftConversation: Conversation = { id: "new-session", title: "t", updated: minutesAgo(3), messages: [draft] };

  // The first call of `command` for `id` waits until `release`; the others answer at once.
  function holdFirst(command: "loadConversation" | "openSession", id: string, answer: (id: string) => unknown) {
    let release = () => {};
    let held = false;
    fakeBackend.on(command, (...args: string[]) => {
      const key = command === "openSession" ? args[1] : args[0];
      if (key !== id || held) return answer(key);
      held = true;
      return new Promise((resolve, reject) => {
        release = () => {
          try {
            resolve(answer(key));
          } catch (error) {
            reject(error);
          }
        };
      });
    });
    return () => release();
  }
  const load = (id: string) => {
    if (id === "new-session") return draftConversation;
    if (id === "claude-code-c") return savedC;
    throw commandError("missing");
  };
  const promptTo = (conversationId: string, session: typeof sessionA, fields: Partial<SessionUpdate> = {}) =>
    update({ conversationId, session, reason: "prompt", whole: false, entries: [prompt("p", "Open the settings dialog")], ...fields });

  it.each([
    ["A's drafts, and the user opens C", () => holdFirst("loadConversation", "new-session", load), promptTo("claude-code-a", sessionA), "open"],
    ["A's drafts, and the user starts a new one", () => holdFirst("loadConversation", "new-session", load), promptTo("claude-code-a", sessionA), "new"],
    ["B's saved messages, and the user opens C", () => holdFirst("loadConversation", "claude-code-b", load), promptTo("claude-code-b", sessionB, { whole: true }), "open"],
    [
      "B's whole session, and the user opens C",
      () => {
        fakeBackend.on("loadConversation", load);
        return holdFirst("openSession", "b", (id) => (id === "b" ? promptTo("claude-code-b", sessionB, { whole: true }) : null));
      },
      promptTo("claude-code-b", sessionB),
      "open",
    ],
  ] as const)("awaiting %s, writes nothing into the conversation shown", async (_name, hold, held, action) => {
    showA();
    store.setState({ recents: [summary("new-session", minutesAgo(3), null), summary("claude-code-c", minutesAgo(30))] });
    const release = hold();
    const following = store.getState().follow(held);
    await settle();
    if (action === "open") await store.getState().open("claude-code-c");
    else await store.getState().startNew();
    const shown = store.getState();
    const calls = fakeBackend.calls.length;
    release();
    await following;
    await settle();
    expect(store.getState()).toMatchObject({ id: shown.id, session: shown.session, messages: shown.messages });
    expect(fakeBackend.calls.slice(calls).filter((c) => c.name !== "listSessions")).toEqual([]);
  });

  it("the session's prompt and its draft come back when its conversation is shown again", async () => {
    showA();
    store.setState({ recents: [summary("new-session", minutesAgo(3), null), summary("claude-code-c", minutesAgo(30))] });
    const release = holdFirst("loadConversation", "new-session", load);
    const following = store.getState().follow(promptTo("claude-code-a", sessionA));
    await settle();
    await store.getState().open("claude-code-c");
    release();
    await following;
    fakeBackend.on("openSession", () =>
      update({ conversationId: "claude-code-a", session: sessionA, reason: "opened", entries: [entry("x", { text: "hello" }), prompt("p", "Open the settings dialog")] }),
    );
    store.setState({ listed: [{ session: sessionA, conversationId: "claude-code-a", active: Date.now() }] });
    await store.getState().open("claude-code-a");
    expect(store.getState().messages.map((m) => [m.id, m.source, m.original])).toEqual([
      [expect.any(String), "x", "hello"],
      ["d1", "p", "設定を開いて"],
    ]);
  });
});

describe("attach", () => {
  it("applies the chosen session, refollows the shown one when it differs, then lists sessions", async () => {
    showA();
    fakeBackend.on("followSessions", () => update({ reason: "attached", active: Date.now() - 120 * MIN }));
    fakeBackend.on("openSession", () => update({ conversationId: "claude-code-a", session: sessionA, reason: "opened", entries: [entry("x", { text: "hello" })] }));
    await store.getState().attach();
    expect(fakeBackend.names()).toEqual(["followSessions", "openSession", "listSessions"]);
    expect(store.getState().id).toBe("claude-code-a");
  });

  it("leaves the conversation the user opened while it waited for the session to follow", async () => {
    let release: () => void = () => {};
    fakeBackend.on("followSessions", () => new Promise((resolve) => (release = () => resolve(update({ reason: "attached", active: Date.now() })))));
    fakeBackend.on("openSession", (_agent: string, id: string) =>
      id === "a" ? update({ conversationId: "claude-code-a", session: sessionA, reason: "opened", entries: [entry("x", { text: "hello" })] }) : update({ reason: "opened" }),
    );
    const attaching = store.getState().attach();
    await settle();
    store.setState({ listed: [{ session: sessionA, conversationId: "claude-code-a", active: Date.now() - 60 * MIN }] });
    await store.getState().open("claude-code-a");
    expect(store.getState().id).toBe("claude-code-a");
    release();
    await attaching;
    expect(store.getState()).toMatchObject({ id: "claude-code-a", session: sessionA });
    expect(store.getState().messages.map((m) => m.original)).toEqual(["hello"]);
  });
});
