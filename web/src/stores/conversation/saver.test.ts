// Saving a long conversation whole: in parts small enough that none holds
// the page, in order, and never ahead of the user's next click.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Conversation, Message, Settings } from "../../backend/types";
import { fakeBackend, settle } from "../../test/fakeBackend";
import { message } from "../../test/messages";
import { SAVE_PART_CHARACTERS } from "./saveParts";
import { createStepCache } from "./stepCache";
import { createConversationStore } from "./store";
import type { ConversationMessage } from "./types";

vi.mock("../../backend", async (original) => {
  const { fakeBackend } = await import("../../test/fakeBackend");
  return { ...(await original<object>()), backend: fakeBackend.backend };
});

const settings = { nativeLanguage: "ko", aiLanguage: "en", copiesTranslation: false, followsSessions: false } as Settings;
const session = { agent: "claude-code" as const, id: "a", title: "Session A" };
const SAVES = new Set(["saveConversation", "updateConversation"]);

let store: ReturnType<typeof createConversationStore>;
// Answers of save_conversation, held until the test lets them go.
let heldSaves: (() => void)[];

beforeEach(() => {
  fakeBackend.reset();
  heldSaves = [];
  const hold = () => new Promise<null>((resolve) => heldSaves.push(() => resolve(null)));
  fakeBackend.on("saveConversation", hold);
  fakeBackend.on("updateConversation", hold);
  fakeBackend.on("loadConversation", (id: string) => ({ id, title: id, updated: "2026-12-14T10:00:00.000Z", messages: [], session: null }));
  const items = new Map<string, string>();
  store = createConversationStore(
    createStepCache(() => ({ getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v) })),
    () => settings,
  );
});

// A translated conversation of `count` replies of 100,000 characters each
// side, which the program was never sent from this page.
function showLong(count: number): ConversationMessage[] {
  const messages = Array.from({ length: count }, (_, i) =>
    message({ id: `r${i}`, source: `k${i}`, original: "a".repeat(100_000), translation: "가".repeat(100_000) }),
  );
  store.setState({ id: "claude-code-a", session, messages, recents: [] });
  return messages;
}

// Lets every held save be answered, one after another, until none is left.
async function answerSaves(): Promise<void> {
  await settle();
  while (heldSaves.length > 0) {
    heldSaves.shift()!();
    await settle();
  }
}

// What the program holds after the saves sent, in order.
function programHolds(): Message[] {
  let held: Message[] = [];
  for (const call of fakeBackend.calls) {
    if (call.name === "saveConversation") held = [...(call.args[0] as Conversation).messages];
    if (call.name === "updateConversation") {
      const [conversation, removed, order] = call.args as [Conversation, string[], string[] | null];
      expect(order).toBeNull();
      held = held.filter((h) => !removed.includes(h.id));
      for (const m of conversation.messages) {
        const at = held.findIndex((h) => h.id === m.id);
        if (at >= 0) held[at] = m;
        else held.push(m);
      }
    }
  }
  return held;
}

const sentSize = (names: string[]) =>
  fakeBackend.calls.filter((c) => names.includes(c.name)).reduce((sum, c) => sum + JSON.stringify(c.args).length, 0);

describe("a long conversation saved whole", () => {
  it("goes in parts, none much larger than a part, and the program ends with every message in order", async () => {
    const messages = showLong(30);
    const opening = store.getState().open("claude-code-b");
    await answerSaves();
    await opening;
    const saves = fakeBackend.calls.filter((c) => SAVES.has(c.name));
    expect(saves[0].name).toBe("saveConversation");
    expect(saves.length).toBeGreaterThan(1);
    for (const save of saves) expect(JSON.stringify(save.args).length).toBeLessThan(SAVE_PART_CHARACTERS * 1.3);
    expect(programHolds().map((m) => m.id)).toEqual(messages.map((m) => m.id));
  });

  it("leaves the user's next click ahead of its parts still to go", async () => {
    showLong(30);
    await store.getState().open("claude-code-b");
    // The first part is sent, the rest wait for its answer; the user clicks.
    const before = fakeBackend.calls.length;
    void store.getState().open("claude-code-c");
    await settle();
    const sinceThen = fakeBackend.calls.slice(before).map((c) => c.name);
    expect(sinceThen[0]).toBe("loadConversation");
    expect(sentSize(["saveConversation", "updateConversation"])).toBeLessThan(SAVE_PART_CHARACTERS * 1.3);
    await answerSaves();
  });

  it("keeps later saves behind its last part", async () => {
    showLong(30);
    // Saved whole: the program was never sent this conversation from here.
    store.getState().remove("r0");
    await settle();
    store.getState().remove("r3");
    await answerSaves();
    const kept = programHolds().map((m) => m.id);
    expect(kept).toEqual(Array.from({ length: 30 }, (_, i) => `r${i}`).filter((id) => id !== "r0" && id !== "r3"));
    expect(fakeBackend.names().filter((n) => SAVES.has(n)).at(-1)).toBe("updateConversation");
  });

  it("stops its parts when the conversation is deleted meanwhile", async () => {
    showLong(30);
    store.getState().remove("r0");
    await settle();
    await store.getState().discard("claude-code-a");
    await answerSaves();
    const names = fakeBackend.names();
    expect(names).toContain("removeConversation");
    expect(names.slice(names.indexOf("removeConversation")).filter((n) => SAVES.has(n))).toEqual([]);
  });

  it("goes at once after a save of it failed: the program may hold an older copy, which it then replaces in one step", async () => {
    showLong(30);
    store.getState().remove("r0");
    await answerSaves();
    // The next change does not land; the page no longer knows what the program holds.
    fakeBackend.on("updateConversation", () => {
      throw { code: "storage", detail: "No space left on device" };
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    store.getState().remove("r1");
    await settle();
    fakeBackend.on("updateConversation", () => null);
    fakeBackend.calls.length = 0;
    store.getState().remove("r2");
    await answerSaves();
    expect(fakeBackend.names().filter((n) => SAVES.has(n))).toEqual(["saveConversation"]);
    expect(programHolds()).toHaveLength(27);
  });
});
