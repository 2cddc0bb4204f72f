import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Settings } from "../../backend/types";
import { entry, message, step } from "../../test/messages";
import { commandError, fakeBackend, nextPaint, settle } from "../../test/fakeBackend";
import { useAppStore } from "../app";
import { createStepCache, type StepCache } from "./stepCache";
import { createConversationStore } from "./store";
import type { ConversationMessage } from "./types";

vi.mock("../../backend", async (original) => {
  const { fakeBackend } = await import("../../test/fakeBackend");
  return { ...(await original<object>()), backend: fakeBackend.backend };
});

const settings = {
  nativeLanguage: "ja",
  aiLanguage: "en",
  copiesTranslation: true,
  followsSessions: true,
} as Settings;
const ja = { aiLanguage: "en", nativeLanguage: "ja" };

let cache: StepCache;
let store: ReturnType<typeof createConversationStore>;

function storage() {
  const items = new Map<string, string>();
  return { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v) };
}

beforeEach(() => {
  fakeBackend.reset();
  useAppStore.setState({ settings: { ...settings } });
  const memory = storage();
  cache = createStepCache(() => memory);
  store = createConversationStore(cache);
});

const session = { agent: "claude-code" as const, id: "s1", title: "Session one" };
const show = (messages: ConversationMessage[]) => store.setState({ id: "claude-code-s1", session, messages });
const byId = (id: string) => store.getState().messages.find((m) => m.id === id)!;
const translateCalls = () => fakeBackend.named("translate").map(([id, text, role]) => [id, text, role]);

describe("translating one message", () => {
  it("translates a typed text at once, saves and copies it", async () => {
    fakeBackend.on("translate", () => "Fix the tests");
    await store.getState().send("  テストを直して  ", "me");
    const [m] = store.getState().messages;
    expect(m).toMatchObject({ role: "me", original: "テストを直して", translation: "Fix the tests", working: false, error: null });
    expect(fakeBackend.names()).toEqual(["translate", "saveConversation", "copyText"]);
    expect(fakeBackend.named("copyText")).toEqual([["Fix the tests"]]);
    const [saved] = fakeBackend.named("saveConversation")[0] as [{ id: string; title: string; messages: object[] }];
    expect(saved).toMatchObject({ id: "new-session", title: "テストを直して", session: null });
    expect(saved.messages[0]).not.toHaveProperty("working");
    expect(store.getState().recents.map((r) => r.id)).toEqual(["new-session"]);
  });

  it("translates a session prompt backwards into its original and never copies it", async () => {
    fakeBackend.on("translate", () => "テストを直して");
    const prompt = message({ id: "p", role: "me", source: "k", original: "", translation: "Fix the tests" });
    show([prompt]);
    await store.getState().retry("p");
    expect(translateCalls()).toEqual([["p", "Fix the tests", "ai"]]);
    expect(byId("p")).toMatchObject({ original: "テストを直して", translation: "Fix the tests", working: false });
    expect(fakeBackend.named("copyText")).toEqual([]);
  });

  it("writes snapshots while the translation streams, the newest after the next paint", async () => {
    fakeBackend.holdTranslations();
    const sending = store.getState().send("こんにちは", "me");
    const [pending] = fakeBackend.pending;
    pending.snapshot("He");
    pending.snapshot("Hel");
    // Not before the paint of what came with it.
    expect(store.getState().messages[0].translation).toBe("");
    await nextPaint();
    expect(store.getState().messages[0].translation).toBe("Hel");
    // One that the final text overtakes is never drawn.
    pending.snapshot("Hell");
    pending.resolve("Hello");
    await sending;
    await nextPaint();
    expect(store.getState().messages[0].translation).toBe("Hello");
  });

  it("shows a failure and leaves cancellations silent", async () => {
    fakeBackend.on("translate", (id: string) => {
      throw id === store.getState().messages[0].id ? commandError("server_unreachable", "offline") : commandError("cancelled");
    });
    await store.getState().send("一", "me");
    await store.getState().send("二", "me");
    const [first, second] = store.getState().messages;
    expect(first).toMatchObject({ working: false, error: { code: "server_unreachable", detail: "offline" } });
    expect(second).toMatchObject({ working: true, error: null });
  });

  it("writes nothing after a switch: not the message, the step cache nor the clipboard", async () => {
    fakeBackend.holdTranslations();
    fakeBackend.on("loadConversation", (id: string) => ({ id, title: "other", updated: "2026-12-14T00:00:00.000Z", messages: [] }));
    const stepMessage = message({ id: "s", source: "k1", original: "ls -la", working: true, extra: step() });
    show([stepMessage]);
    store.getState().translateHistory([]);
    const sending = store.getState().send("下書き", "me");
    store.getState().retry("s");
    await settle();
    expect(fakeBackend.pending.map((p) => p.id)).toEqual([expect.any(String), "s"]);
    await store.getState().open("other");
    const before = fakeBackend.calls.length;
    fakeBackend.pending[0].snapshot("Dra");
    fakeBackend.pending[0].resolve("Draft");
    fakeBackend.pending[1].resolve("一覧");
    await sending;
    await settle();
    expect(fakeBackend.calls.slice(before)).toEqual([]);
    expect(cache.lookup(ja, "ls -la")).toBeUndefined();
    expect(store.getState()).toMatchObject({ id: "other", messages: [] });
  });
});

describe("the queue", () => {
  const waitingStep = (id: string, text = `cmd ${id}`) => message({ id, source: id, original: text, working: true, extra: step(text) });
  const waitingReply = (id: string) => message({ id, source: id, original: `reply ${id}`, working: true });

  async function followWith(messages: ConversationMessage[]) {
    // The follow path enqueues what is working and waits for translation.
    const entries = messages.map((m) => entry(m.source!, { text: m.original, extra: m.extra as never }));
    show([message({ source: "known", original: "a", translation: "b" })]);
    await store.getState().follow({
      session,
      conversationId: "claude-code-s1",
      reason: "reply",
      whole: false,
      active: Date.now(),
      entries: [entry("known", { text: "a" }), ...entries],
      standing: { working: true, running: 1 },
    });
  }

  it("translates replies first, then steps batched in a numbered list", async () => {
    fakeBackend.on("translate", (_id: string, text: string) =>
      text.startsWith("1. ") ? text.split("\n").map((line) => `${line} (ja)`).join("\n") : `${text} (ja)`,
    );
    await followWith([waitingStep("s1"), waitingStep("s2"), waitingReply("r1"), waitingStep("s3")]);
    await settle();
    const ids = store.getState().messages.map((m) => m.id);
    expect(translateCalls().map(([id, text, role]) => [ids.indexOf(id as string), text, role])).toEqual([
      [3, "reply r1", "ai"],
      [1, "1. cmd s1\n2. cmd s2\n3. cmd s3", "ai"],
    ]);
    expect(store.getState().messages.slice(1).map((m) => [m.translation, m.working])).toEqual([
      ["cmd s1 (ja)", false],
      ["cmd s2 (ja)", false],
      ["reply r1 (ja)", false],
      ["cmd s3 (ja)", false],
    ]);
    expect(cache.lookup(ja, "cmd s2")).toBe("cmd s2 (ja)");
  });

  it("falls back to one request per step when the answer is not the list", async () => {
    fakeBackend.on("translate", (_id: string, text: string) => (text.startsWith("1. ") ? `Here:\n1. a\n2. b` : `${text} (ja)`));
    await followWith([waitingStep("s1"), waitingStep("s2")]);
    await settle();
    expect(translateCalls().map(([, text]) => text)).toEqual(["1. cmd s1\n2. cmd s2", "cmd s1", "cmd s2"]);
    expect(store.getState().messages.slice(1).map((m) => m.translation)).toEqual(["cmd s1 (ja)", "cmd s2 (ja)"]);
  });

  it("marks every step of a failed batch", async () => {
    fakeBackend.holdTranslations();
    await followWith([waitingStep("s1"), waitingStep("s2")]);
    await settle();
    fakeBackend.pending[0].reject(commandError("server_unreachable"));
    await settle();
    expect(store.getState().messages.slice(1).map((m) => [m.working, m.error?.code])).toEqual([
      [false, "server_unreachable"],
      [false, "server_unreachable"],
    ]);
  });

  it("stops a running batch without showing an error", async () => {
    fakeBackend.holdTranslations();
    await followWith([waitingStep("s1"), waitingStep("s2"), waitingStep("s3")]);
    await settle();
    expect(fakeBackend.pending.map((p) => p.text)).toEqual(["1. cmd s1\n2. cmd s2\n3. cmd s3"]);
    store.getState().stop();
    expect(fakeBackend.named("cancelTranslation").map(([id]) => id)).toEqual(store.getState().messages.slice(1).map((m) => m.id));
    fakeBackend.pending[0].reject(commandError("cancelled"));
    await settle();
    expect(store.getState().messages.slice(1).map((m) => [m.working, m.error])).toEqual([
      [false, null],
      [false, null],
      [false, null],
    ]);
    expect(fakeBackend.pending).toHaveLength(1);
  });

  it("sends a lone step by itself", async () => {
    fakeBackend.on("translate", (_id: string, text: string) => `${text} (ja)`);
    await followWith([waitingStep("s1"), waitingReply("r1")]);
    await settle();
    expect(translateCalls().map(([, text]) => text)).toEqual(["reply r1", "cmd s1"]);
  });

  it("translates chosen history at the lowest priority, cached steps at once", async () => {
    cache.store(ja, "cached step", "キャッシュ");
    const history = [
      message({ id: "h1", source: "h1", original: "old reply" }),
      message({ id: "h2", source: "h2", original: "cached step", extra: step() }),
      message({ id: "h3", source: "h3", original: "old step", extra: step() }),
      message({ id: "h4", source: "h4", original: "older reply" }),
    ];
    show(history);
    fakeBackend.holdTranslations();
    store.getState().translateHistory(["h3", "h2", "h1", "h4"]);
    expect(byId("h2")).toMatchObject({ translation: "キャッシュ", working: false });
    expect(["h1", "h3", "h4"].map((id) => [byId(id).working, byId(id).backlog])).toEqual([
      [true, true],
      [true, true],
      [true, true],
    ]);
    const order: string[] = [];
    for (let i = 0; i < 3; i++) {
      await settle();
      const p = fakeBackend.pending[i];
      order.push(p.id);
      p.resolve(`${p.text} (ja)`);
    }
    expect(order).toEqual(["h1", "h4", "h3"]);
  });
});

describe("other actions", () => {
  it("receive adds a captured text unless it already stands in the conversation", async () => {
    fakeBackend.on("translate", () => "訳");
    show([message({ source: "k", original: "Build passed", translation: "ビルド成功" })]);
    await store.getState().receive("  Build passed ");
    await store.getState().receive("ビルド成功");
    expect(store.getState().messages).toHaveLength(1);
    await store.getState().receive("New text");
    expect(store.getState().messages.at(-1)).toMatchObject({ role: "ai", original: "New text", translation: "訳" });
    expect(fakeBackend.named("copyText")).toEqual([]);
  });

  it("remove cancels, and removing the last message deletes the conversation", () => {
    const only = message({ id: "only", role: "me", original: "x", translation: "y" });
    store.setState({ id: "new-session", messages: [only], recents: [{ id: "new-session", title: "x", updated: "1", agent: null, project: null }] });
    store.getState().remove("only");
    expect(fakeBackend.calls).toEqual([
      { name: "cancelTranslation", args: ["only"] },
      { name: "removeConversation", args: ["new-session"] },
    ]);
    expect(store.getState().recents).toEqual([]);
  });

  it("saves only sourceless messages and translated session messages, titled after the session", async () => {
    fakeBackend.on("translate", () => "訳");
    show([
      message({ id: "a", source: "a", original: "same", translation: "same" }),
      message({ id: "b", source: "b", original: "untranslated" }),
      message({ id: "c", source: "c", original: "done", translation: "完了" }),
    ]);
    await store.getState().send("pasted", "ai");
    const [saved] = fakeBackend.named("saveConversation")[0] as [{ title: string; messages: { id: string }[] }];
    expect(saved.title).toBe("Session one");
    expect(saved.messages.map((m) => m.id)).toEqual(["c", store.getState().messages[3].id]);
  });

  it("answers a question in the user's own words, with the question as context", async () => {
    fakeBackend.on("translate", () => "Use SQLite");
    const question = message({
      id: "q",
      source: "q",
      original: "Which database?",
      translation: "どのデータベース？",
      extra: { kind: "question", call: "c", ask: "Which database?", options: ["Postgres"], multiple: false },
    });
    show([message({ source: "r", role: "ai", original: "Hi", translation: "やあ" }), question]);
    await store.getState().answerInOwnWords("q", " SQLiteで ");
    expect(fakeBackend.names()).toEqual(["cancelTranslation", "translate", "saveConversation", "copyText"]);
    expect(fakeBackend.named("translate")[0].slice(0, 4)).toEqual([
      "q:own",
      "SQLiteで",
      "me",
      [
        { speaker: "assistant", text: "Hi" },
        { speaker: "assistant", text: "Which database?" },
      ],
    ]);
    expect(byId("q").extra).toMatchObject({ own: { original: "SQLiteで", translation: "Use SQLite" } });
    expect(byId("q").answering).toBe(false);
  });

  it("tries again what failed for want of the account: typed texts at once, the session's in the queue, own-words answers", async () => {
    fakeBackend.on("translate", (_id: string, text: string) =>
      text.startsWith("1. ") ? text.split("\n").map((line) => `${line} (ja)`).join("\n") : `${text} (ja)`,
    );
    const signedOut = commandError("signed_out");
    const question = message({
      id: "q",
      source: "q",
      original: "Which database?",
      translation: "どのデータベース？",
      extra: { kind: "question", call: "c", ask: "Which database?", options: ["Postgres"], multiple: false, own: { original: "SQLiteで", translation: "" } },
      answerError: commandError("network"),
    });
    show([
      message({ id: "typed", role: "me", original: "テストを直して", error: signedOut }),
      question,
      message({ id: "s1", source: "s1", original: "cmd s1", extra: step("cmd s1"), error: signedOut }),
      message({ id: "r1", source: "r1", original: "reply r1", error: commandError("network") }),
      message({ id: "s2", source: "s2", original: "cmd s2", extra: step("cmd s2"), error: signedOut }),
      message({ id: "busy", source: "busy", original: "reply busy", error: commandError("busy") }),
    ]);
    store.getState().retryWaitingForAccount();
    await settle();
    expect(translateCalls().map(([id, text]) => [id, text])).toEqual([
      ["typed", "テストを直して"],
      ["r1", "reply r1"],
      ["q:own", "SQLiteで"],
      ["s1", "1. cmd s1\n2. cmd s2"],
    ]);
    expect(store.getState().messages.map((m) => [m.id, m.translation, m.working, m.error?.code ?? null])).toEqual([
      ["typed", "テストを直して (ja)", false, null],
      ["q", "どのデータベース？", false, null],
      ["s1", "cmd s1 (ja)", false, null],
      ["r1", "reply r1 (ja)", false, null],
      ["s2", "cmd s2 (ja)", false, null],
      ["busy", "", false, "busy"],
    ]);
    expect(byId("q")).toMatchObject({ answering: false, answerError: null, extra: { own: { original: "SQLiteで", translation: "SQLiteで (ja)" } } });
  });

  it("refreshSessions keeps the list when the agent changed meanwhile, and an empty list on failure", async () => {
    fakeBackend.on("listSessions", () => {
      throw commandError("unknown");
    });
    store.setState({ listed: [{ session, conversationId: "claude-code-s1", active: 1 }] });
    await store.getState().refreshSessions();
    expect(store.getState().listed).toEqual([]);
  });
});

describe("switching conversations", () => {
  const saved = (id: string, messages: object[] = [], withSession = true) => ({
    id,
    title: id,
    updated: "2026-12-14T09:00:00.000Z",
    messages,
    ...(withSession ? { session: { agent: "codex", id, title: id } } : {}),
  });
  const summaryOf = (id: string, agent: "codex" | "claude-code" | null, updated = "2026-12-14T09:00:00.000Z") => ({ id, title: id, updated, agent, project: null });

  it("hydrate opens the draft when it is newest, else the newest session conversation, read with its session", async () => {
    const young = new Date(Date.now() - 60_000).toISOString();
    fakeBackend.on("loadConversation", (id: string) =>
      id === "new-session" ? saved(id, [{ id: "d", role: "me", original: "下書き", translation: "draft", date: young }], false) : saved(id),
    );
    await store.getState().hydrate([summaryOf("new-session", null), summaryOf("codex-1", "codex")]);
    expect(store.getState()).toMatchObject({ id: "new-session", agent: "codex", messages: [{ id: "d", working: false, error: null }] });

    const other = createConversationStore(cache);
    fakeBackend.reset();
    fakeBackend.on("loadConversation", (id: string) => saved(id, [{ id: "m", role: "ai", original: "a", translation: "b", date: young }]));
    await other.getState().hydrate([summaryOf("codex-1", "codex"), summaryOf("new-session", null)]);
    expect(other.getState()).toMatchObject({ id: "codex-1", agent: "codex", session: { id: "codex-1" } });
    expect(fakeBackend.names()).toEqual(["loadConversation", "openSession"]);
  });

  it("open shows a listed session never saved as an empty conversation and follows it", async () => {
    fakeBackend.on("loadConversation", () => {
      throw commandError("missing", "not found");
    });
    store.setState({ listed: [{ session, conversationId: "claude-code-s1", active: 1 }] });
    await store.getState().open("claude-code-s1");
    expect(store.getState()).toMatchObject({ id: "claude-code-s1", session, messages: [] });
    // The session is read beside the saved conversation, once.
    expect(fakeBackend.names()).toEqual(["openSession", "loadConversation"]);
    await expect(store.getState().open("unlisted")).rejects.toEqual(commandError("missing", "not found"));
  });

  it("startNew leaves a session for the draft, and discard of a shown session opens the next", async () => {
    show([message({ source: "k", original: "a", translation: "b" })]);
    store.setState({ recents: [summaryOf("claude-code-s1", "claude-code", "2026-12-14T10:00:00.000Z"), summaryOf("claude-code-s0", "claude-code")] });
    fakeBackend.on("loadConversation", (id: string) => saved(id));
    await store.getState().startNew();
    expect(store.getState()).toMatchObject({ id: "new-session", session: null, messages: [] });
    await store.getState().startNew();
    expect(fakeBackend.names()).toEqual(["saveConversation", "removeConversation"]);

    show([]);
    fakeBackend.reset();
    fakeBackend.on("loadConversation", (id: string) => saved(id));
    await store.getState().discard("claude-code-s1");
    expect(fakeBackend.calls.slice(0, 2)).toEqual([
      { name: "removeConversation", args: ["claude-code-s1"] },
      { name: "loadConversation", args: ["claude-code-s0"] },
    ]);
    expect(store.getState().id).toBe("claude-code-s0");
  });

  it("showAgent lists the other agent's sessions and opens its newest conversation", async () => {
    const codexSession = { agent: "codex" as const, id: "c9", title: "Codex work" };
    fakeBackend.on("listSessions", (agent: string) => (agent === "codex" ? [{ session: codexSession, conversationId: "codex-c9", active: Date.now() }] : []));
    fakeBackend.on("loadConversation", () => {
      throw commandError("missing");
    });
    show([]);
    await store.getState().showAgent("codex");
    expect(store.getState()).toMatchObject({ agent: "codex", id: "codex-c9", session: codexSession });
    expect(fakeBackend.names()).toEqual(["listSessions", "openSession", "loadConversation"]);
  });
});

describe("the language of a translation", () => {
  const date = "2026-12-14T10:00:00.000Z";
  const saved = (id: string, source: string, language: string, original = `Reply ${source}.`, translation = `${original} (${language})`) =>
    ({ id, role: "ai" as const, original, translation, date, source, language });

  it("is the one the translation was asked in, though the user's changed meanwhile; it is then translated again", async () => {
    fakeBackend.holdTranslations();
    show([message({ id: "r", source: "r", original: "Done." })]);
    store.getState().translateHistory(["r"]);
    await settle();
    useAppStore.setState({ settings: { ...settings, nativeLanguage: "ko" } });
    fakeBackend.pending[0].resolve("終わりました。");
    await settle();
    expect(byId("r")).toMatchObject({ translation: "終わりました。", language: "ja", working: true });
    expect(fakeBackend.live().map((p) => [p.id, p.text, p.role])).toEqual([["r", "Done.", "ai"]]);
    fakeBackend.live()[0].resolve("끝났습니다.");
    await settle();
    expect(byId("r")).toMatchObject({ translation: "끝났습니다.", language: "ko", working: false });
    const sent = [...fakeBackend.named("saveConversation"), ...fakeBackend.named("updateConversation")].map(([c]) => c as { messages: object[] });
    expect(sent.at(-1)?.messages).toEqual([expect.objectContaining({ translation: "끝났습니다.", language: "ko" })]);
  });

  it("is the user's for the agent's text and a prompt translated back, the AI language for a typed text", async () => {
    fakeBackend.on("translate", (_id: string, text: string) => `${text} (done)`);
    show([message({ id: "p", role: "me", source: "p", original: "", translation: "Fix it" })]);
    await store.getState().retry("p");
    await store.getState().send("直して", "me");
    expect(store.getState().messages.map((m) => [m.original, m.translation, m.language])).toEqual([
      ["Fix it (done)", "Fix it", "ja"],
      ["直して", "直して (done)", "en"],
    ]);
  });

  it("in another language than the user's: the newest are translated again when shown, the earlier wait to be asked", async () => {
    fakeBackend.on("translate", (_id: string, text: string, role: string) => `${text} (ja ${role})`);
    const messages = [
      saved("early", "k0", "ko"),
      ...Array.from({ length: 39 }, (_, i) => saved(`m${i}`, `k${i + 1}`, "ja")),
      { id: "prompt", role: "me" as const, original: "고쳐 줘", translation: "Fix it", date, source: "k40", language: "ko" },
      saved("late", "k41", "ko"),
    ];
    fakeBackend.on("loadConversation", (id: string) => ({ id, title: "t", updated: date, messages, session: null }));
    await store.getState().open("saved");
    await settle();
    expect(translateCalls()).toEqual([
      ["prompt", "Fix it", "ai"],
      ["late", "Reply k41.", "ai"],
    ]);
    expect(byId("prompt")).toMatchObject({ original: "Fix it (ja ai)", translation: "Fix it", language: "ja" });
    expect(byId("late")).toMatchObject({ translation: "Reply k41. (ja ai)", language: "ja" });
    expect(byId("early")).toMatchObject({ translation: "Reply k0. (ko)", language: "ko", working: false });
  });

  it("changed by the user: the shown conversation's newest are translated into the new one", async () => {
    fakeBackend.on("translate", (_id: string, text: string) => `${text} (ko)`);
    show([message({ ...saved("r", "r", "ja") })]);
    useAppStore.setState({ settings: { ...settings, nativeLanguage: "ko" } });
    store.getState().languageChanged();
    await settle();
    expect(byId("r")).toMatchObject({ translation: "Reply r. (ko)", language: "ko", working: false });
  });
});
