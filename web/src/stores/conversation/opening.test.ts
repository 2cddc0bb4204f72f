// Opening a session's saved conversation: drawn once, merged with the
// session; a saved conversation that cannot be read never locks its session;
// what the page saves afterwards is only what changed.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Conversation, SessionUpdate, Settings } from "../../backend/types";
import { entry } from "../../test/messages";
import { commandError, fakeBackend, settle } from "../../test/fakeBackend";
import { createStepCache } from "./stepCache";
import { createConversationStore } from "./store";
import type { ConversationMessage } from "./types";

vi.mock("../../backend", async (original) => {
  const { fakeBackend } = await import("../../test/fakeBackend");
  return { ...(await original<object>()), backend: fakeBackend.backend };
});

const session = { agent: "claude-code" as const, id: "s1", title: "Session one" };
const conversationId = "claude-code-s1";
const settings = { nativeLanguage: "ja", aiLanguage: "en", copiesTranslation: false, followsSessions: true } as Settings;
const entries = [
  entry("e1", { role: "me", text: "Fix the cart." }),
  entry("e2", { text: "Looking at the cart." }),
  entry("e3", { role: "me", text: "And the stock?" }),
  entry("e4", { text: "The stock is fine." }),
];
const whole: SessionUpdate = { session, conversationId, reason: "opened", whole: true, active: Date.now(), entries, standing: { working: false, running: 0 } };
const saved: Conversation = {
  id: conversationId,
  title: "Session one",
  updated: "2026-12-14T09:00:00.000Z",
  messages: [
    { id: "t2", role: "ai", original: "Looking at the cart.", translation: "カートを見ています。", date: "2026-12-14T09:00:00.000Z", source: "e2" },
    { id: "t4", role: "ai", original: "The stock is fine.", translation: "在庫は大丈夫です。", date: "2026-12-14T09:00:00.000Z", source: "e4" },
  ],
  session,
};

let store: ReturnType<typeof createConversationStore>;
// Every message list the store showed, in order.
let shown: ConversationMessage[][];

beforeEach(() => {
  fakeBackend.reset();
  fakeBackend.on("openSession", () => structuredClone(whole));
  fakeBackend.on("followSessions", () => null);
  const items = new Map<string, string>();
  store = createConversationStore(
    createStepCache(() => ({ getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v) })),
    () => settings,
  );
  shown = [];
  store.subscribe((s, before) => {
    if (s.messages !== before.messages) shown.push(s.messages);
  });
});

const sources = (messages: ConversationMessage[]) => messages.map((m) => m.source);
const listed = { session, conversationId, active: Date.now() };

describe("a session's saved conversation", () => {
  it("is drawn once, merged with the session, when the user opens it", async () => {
    fakeBackend.on("loadConversation", () => structuredClone(saved));
    store.setState({ listed: [listed] });
    await store.getState().open(conversationId);
    expect(shown.map(sources)).toEqual([["e1", "e2", "e3", "e4"]]);
    expect(store.getState().messages.find((m) => m.source === "e4")).toMatchObject({ id: "t4", translation: "在庫は大丈夫です。" });
  });

  it("is drawn once, merged with the session, at start-up", async () => {
    fakeBackend.on("loadConversation", () => structuredClone(saved));
    await store.getState().hydrate([{ id: conversationId, title: "Session one", updated: saved.updated, agent: "claude-code", project: null }]);
    expect(shown.map(sources)).toEqual([["e1", "e2", "e3", "e4"]]);
  });
});

describe("a saved conversation that cannot be read", () => {
  const damaged = commandError("storage", "expected value at line 1 column 1");

  it("leaves a listed session to open from its records, and the window says why", async () => {
    fakeBackend.on("loadConversation", () => {
      throw damaged;
    });
    store.setState({ listed: [listed] });
    await store.getState().open(conversationId);
    expect(store.getState()).toMatchObject({ id: conversationId, session, openFailure: damaged });
    expect(sources(store.getState().messages)).toEqual(["e1", "e2", "e3", "e4"]);
  });

  it("leaves a session that takes over the window to open from its records", async () => {
    fakeBackend.on("loadConversation", () => {
      throw damaged;
    });
    await store.getState().follow({ ...whole, reason: "prompt" });
    expect(store.getState()).toMatchObject({ id: conversationId, session, openFailure: damaged });
    expect(sources(store.getState().messages)).toEqual(["e1", "e2", "e3", "e4"]);
  });

  it("shows the failure of any other open in the window, and keeps it from the log", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    fakeBackend.on("loadConversation", () => {
      throw damaged;
    });
    await expect(store.getState().open("codex-elsewhere")).rejects.toEqual(damaged);
    expect(store.getState().openFailure).toEqual(damaged);
    store.getState().dismissOpenFailure();
    expect(store.getState().openFailure).toBeNull();
    error.mockRestore();
  });
});

describe("saving after an open", () => {
  it("sends only what changed: a reply's translation, not the conversation", async () => {
    fakeBackend.on("loadConversation", () => structuredClone(saved));
    fakeBackend.on("translate", () => "新しい返事です。");
    store.setState({ listed: [listed] });
    await store.getState().open(conversationId);
    fakeBackend.calls.length = 0;
    await store.getState().follow({ ...whole, reason: "reply", whole: false, entries: [entry("e5", { text: "A new reply." })] });
    await settle();
    expect(fakeBackend.names().filter((n) => n.endsWith("Conversation"))).toEqual(["updateConversation", "updateConversation"]);
    const [conversation, removed, order] = fakeBackend.named("updateConversation")[1] as [Conversation, string[], string[] | null];
    expect(conversation.messages).toEqual([expect.objectContaining({ source: "e5", original: "A new reply.", translation: "新しい返事です。" })]);
    expect([removed, order]).toEqual([[], null]);
  });
});

describe("an open while updates of the followed session wait", () => {
  it("shows the session at once, and the updates that came before the click do not take the window back", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const other = (id: string) => ({ agent: "claude-code" as const, id, title: `Session ${id}` });
    let release: (update: SessionUpdate) => void = () => {};
    fakeBackend.on("openSession", (_agent: string, id: string) =>
      id === "x" ? new Promise<SessionUpdate>((resolve) => (release = resolve)) : structuredClone(whole),
    );
    fakeBackend.on("loadConversation", (id: string) => {
      if (id === conversationId) return structuredClone(saved);
      throw commandError("missing");
    });
    const prompted = (id: string, whole: boolean): SessionUpdate => ({
      session: other(id),
      conversationId: `claude-code-${id}`,
      reason: "prompt",
      whole,
      active: Date.now(),
      entries: [entry(`${id}1`, { role: "me", text: "Go on." })],
      standing: { working: true, running: 0 },
    });
    // The first waits for its session to be read; the second waits behind it.
    const held = store.getState().follow(prompted("x", false));
    const queued = store.getState().follow(prompted("y", true));
    store.setState({ listed: [listed] });
    const opening = store.getState().open(conversationId);
    await settle();
    expect(store.getState().id).toBe(conversationId);
    release(prompted("x", true));
    await Promise.all([opening, held, queued]);
    expect(store.getState()).toMatchObject({ id: conversationId, session });
    expect(sources(store.getState().messages)).toEqual(["e1", "e2", "e3", "e4"]);
    error.mockRestore();
  });
});

describe("going back to the conversation just left", () => {
  const other = { agent: "claude-code" as const, id: "s2", title: "Session two" };
  const otherWhole: SessionUpdate = {
    ...whole,
    session: other,
    conversationId: "claude-code-s2",
    entries: [entry("o1", { role: "me", text: "Elsewhere." }), entry("o2", { text: "Done there." })],
  };
  const otherSaved: Conversation = {
    ...saved,
    id: "claude-code-s2",
    session: other,
    messages: [{ id: "u2", role: "ai", original: "Done there.", translation: "向こうは済みました。", date: saved.updated, source: "o2" }],
  };
  const lists = [listed, { session: other, conversationId: "claude-code-s2", active: Date.now() }];
  // As the window does: the list tells once it has drawn the conversation.
  const openOnce = (id: string) => {
    const opening = store.getState().open(id);
    store.getState().drawnWhole(id);
    return opening;
  };

  beforeEach(() => {
    fakeBackend.on("loadConversation", (id: string) => structuredClone(id === conversationId ? saved : otherSaved));
    fakeBackend.on("openSession", (_agent: string, id: string) => structuredClone(id === "s1" ? whole : otherWhole));
    store.setState({ listed: lists });
  });

  it("draws it as it was before its session is read again, then merges what came meanwhile", async () => {
    fakeBackend.on("translate", () => "新しい返事です。");
    await openOnce(conversationId);
    await openOnce("claude-code-s2");
    let release: (update: SessionUpdate) => void = () => {};
    fakeBackend.on("openSession", () => new Promise<SessionUpdate>((resolve) => (release = resolve)));
    fakeBackend.calls.length = 0;
    shown.length = 0;
    const back = store.getState().open(conversationId);
    await settle();
    // Shown at once, with its translations and how it stood, though the
    // session has not answered.
    expect(store.getState()).toMatchObject({ id: conversationId, standing: whole.standing });
    expect(shown.map(sources)).toEqual([["e1", "e2", "e3", "e4"]]);
    expect(store.getState().messages.find((m) => m.source === "e4")).toMatchObject({ id: "t4", translation: "在庫は大丈夫です。" });
    expect(fakeBackend.names()).not.toContain("loadConversation");
    // Its session is read once the window has drawn it.
    expect(fakeBackend.names()).not.toContain("openSession");
    store.getState().drawnWhole(conversationId);
    await settle();
    expect(fakeBackend.named("openSession")).toEqual([["claude-code", "s1"]]);
    release({ ...structuredClone(whole), entries: [...entries, entry("e5", { text: "A new reply." })] });
    await back;
    await settle();
    expect(sources(store.getState().messages)).toEqual(["e1", "e2", "e3", "e4", "e5"]);
    expect(store.getState().messages.at(-1)).toMatchObject({ translation: "新しい返事です。", working: false });
    // The program still holds it as saved on leaving: only the change goes.
    expect(fakeBackend.names().filter((n) => n.endsWith("Conversation"))).not.toContain("saveConversation");
    const updates = fakeBackend.named("updateConversation") as [Conversation, string[], string[] | null][];
    expect(updates.at(-1)?.[0].messages).toEqual([expect.objectContaining({ source: "e5", translation: "新しい返事です。" })]);
  });

  it("translates again what it was translating when the user left", async () => {
    fakeBackend.holdTranslations({ cancels: true });
    await openOnce(conversationId);
    await store.getState().follow({ ...whole, reason: "reply", whole: false, entries: [entry("e5", { text: "A new reply." })] });
    await settle();
    expect(fakeBackend.live().map((p) => p.text)).toEqual(["A new reply."]);
    await openOnce("claude-code-s2");
    await settle();
    expect(fakeBackend.live()).toEqual([]);
    fakeBackend.on("openSession", () => ({ ...structuredClone(whole), entries: [...entries, entry("e5", { text: "A new reply." })] }));
    await openOnce(conversationId);
    await settle();
    const again = fakeBackend.live();
    expect(again.map((p) => p.text)).toEqual(["A new reply."]);
    again[0].resolve("新しい返事です。");
    await settle();
    expect(store.getState().messages.filter((m) => m.source === "e5")).toEqual([
      expect.objectContaining({ translation: "新しい返事です。", working: false }),
    ]);
  });

  it("is read from its saved file again once deleted", async () => {
    await openOnce(conversationId);
    await openOnce("claude-code-s2");
    await store.getState().discard(conversationId);
    fakeBackend.calls.length = 0;
    await openOnce(conversationId);
    expect(fakeBackend.named("loadConversation")).toEqual([[conversationId]]);
  });

  it("is saved whole next when a save of it failed after the user left", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    fakeBackend.on("translate", (_id: string, text: string) => `訳: ${text}`);
    await openOnce(conversationId);
    // The save of the reply's translation fails once the user has left.
    let fail: () => void = () => {};
    fakeBackend.on("updateConversation", (c: Conversation) =>
      c.id === conversationId ? new Promise((_resolve, reject) => (fail = () => reject(commandError("storage")))) : undefined,
    );
    const reply = (key: string, text: string): SessionUpdate => ({ ...whole, reason: "reply", whole: false, entries: [entry(key, { text })] });
    await store.getState().follow(reply("e5", "A new reply."));
    await settle();
    await openOnce("claude-code-s2");
    fail();
    await settle();
    fakeBackend.on("updateConversation", () => undefined);
    fakeBackend.on("openSession", () => ({ ...structuredClone(whole), entries: [...entries, entry("e5", { text: "A new reply." })] }));
    await openOnce(conversationId);
    fakeBackend.calls.length = 0;
    await store.getState().follow(reply("e6", "Another reply."));
    await settle();
    const saves = fakeBackend.calls.filter((c) => c.name.endsWith("Conversation"));
    // Whole as the reply comes, then its translation alone.
    expect(saves.map((c) => c.name)).toEqual(["saveConversation", "updateConversation"]);
    expect(sources((saves[0].args[0] as Conversation).messages as ConversationMessage[])).toEqual(["e2", "e4", "e5"]);
    error.mockRestore();
  });
});
