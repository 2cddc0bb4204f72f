// Translations that failed for want of the account are translated again once
// it answers, in every conversation, as each is shown: none keeps a stale error.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Conversation, SessionUpdate, Settings } from "../../backend/types";
import { entry } from "../../test/messages";
import { commandError, fakeBackend, settle } from "../../test/fakeBackend";
import { createStepCache } from "./stepCache";
import { createConversationStore } from "./store";

vi.mock("../../backend", async (original) => {
  const { fakeBackend } = await import("../../test/fakeBackend");
  return { ...(await original<object>()), backend: fakeBackend.backend };
});

const settings = { nativeLanguage: "ja", aiLanguage: "en", copiesTranslation: false, followsSessions: true } as Settings;
const one = { agent: "claude-code" as const, id: "s1", title: "Session one" };
const two = { agent: "claude-code" as const, id: "s2", title: "Session two" };
const update = (session: typeof one, keys: string[]): SessionUpdate => ({
  session,
  conversationId: `claude-code-${session.id}`,
  reason: "opened",
  whole: true,
  active: Date.now(),
  entries: keys.map((k) => entry(k, { text: `Reply ${k}.` })),
  standing: { working: false, running: 0 },
});

let store: ReturnType<typeof createConversationStore>;
let saved: Map<string, Conversation>;
// Whether the service answers translations; else it says this computer is signed out.
let signedIn: boolean;

beforeEach(() => {
  fakeBackend.reset();
  saved = new Map();
  signedIn = false;
  fakeBackend.on("saveConversation", (c: Conversation) => void saved.set(c.id, structuredClone(c)));
  fakeBackend.on("loadConversation", (id: string) => {
    const c = saved.get(id);
    if (!c) throw commandError("missing");
    return structuredClone(c);
  });
  fakeBackend.on("followSessions", () => null);
  fakeBackend.on("translate", (_id: string, text: string) => {
    if (!signedIn) throw commandError("signed_out");
    return `${text} (ja)`;
  });
  const items = new Map<string, string>();
  store = createConversationStore(
    createStepCache(() => ({ getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v) })),
    () => settings,
  );
});

const open = async (id: string) => {
  const opening = store.getState().open(id);
  store.getState().drawnWhole(id);
  await opening;
  await settle();
};
const failures = () => store.getState().messages.filter((m) => m.error).map((m) => m.error?.code);

describe("a translation that failed signed out, in a conversation the user left", () => {
  let oneKeys: string[];
  beforeEach(async () => {
    oneKeys = ["e1"];
    fakeBackend.on("openSession", (_agent: string, id: string) => structuredClone(id === "s1" ? update(one, oneKeys) : update(two, ["o1"])));
    store.setState({
      listed: [
        { session: one, conversationId: "claude-code-s1", active: Date.now() },
        { session: two, conversationId: "claude-code-s2", active: Date.now() },
      ],
    });
    await open("claude-code-s1");
    // A reply comes while signed out, and its translation fails.
    oneKeys = ["e1", "e2"];
    await store.getState().follow({ ...update(one, ["e2"]), reason: "reply", whole: false });
    await settle();
    expect(failures()).toEqual(["signed_out"]);
    await open("claude-code-s2");
  });

  it("is translated when that conversation is shown again after a sign-in", async () => {
    signedIn = true;
    store.getState().retryWaitingForAccount();
    await settle();
    await open("claude-code-s1");
    expect(failures()).toEqual([]);
    expect(store.getState().messages.find((m) => m.source === "e2")).toMatchObject({ translation: "Reply e2. (ja)", working: false });
  });

  it("keeps its failure when shown again while the account has not answered", async () => {
    fakeBackend.calls.length = 0;
    await open("claude-code-s1");
    expect(fakeBackend.named("translate")).toEqual([]);
    expect(failures()).toEqual(["signed_out"]);
  });
});

describe("a typed text that failed signed out, in a conversation read again from its file", () => {
  it("is translated when that conversation is shown again after a sign-in", async () => {
    await store.getState().send("テストを直して", "me");
    expect(failures()).toEqual(["signed_out"]);
    const first = store.getState().id;
    saved.set("other", { id: "other", title: "Other", updated: "2026-12-14T09:00:00.000Z", messages: [], session: null });
    store.setState({ recents: [...store.getState().recents, { id: "other", title: "Other", updated: "2026-12-14T09:00:00.000Z", agent: null, project: null }] });
    await open("other");
    signedIn = true;
    store.getState().retryWaitingForAccount();
    await settle();
    expect(fakeBackend.named("translate")).toHaveLength(1);
    await open(first);
    expect(store.getState().messages).toMatchObject([{ original: "テストを直して", translation: "テストを直して (ja)", working: false, error: null }]);
  });
});
