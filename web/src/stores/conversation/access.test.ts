import { describe, expect, it } from "vitest";
import { createStore } from "zustand/vanilla";
import { message } from "../../test/messages";
import { patchMessage, type Set } from "./access";

describe("patchMessage", () => {
  const a = message({ original: "a" });
  const b = message({ original: "b" });
  it.each([
    ["a change of one message", b.id, (m: typeof b) => ({ ...m, translation: "B" }), 1],
    ["a change that leaves the message as it is", b.id, (m: typeof b) => m, 0],
    ["a message no longer shown", "gone", (m: typeof b) => ({ ...m, translation: "B" }), 0],
  ])("%s", (_name, id, change, notices) => {
    const store = createStore<{ messages: typeof a[] }>(() => ({ messages: [a, b] }));
    let heard = 0;
    store.subscribe(() => (heard += 1));
    const before = store.getState().messages;
    patchMessage(store.setState as unknown as Set, id, change);
    expect(heard).toBe(notices);
    const after = store.getState().messages;
    expect(after[0]).toBe(a);
    if (notices === 0) expect(after).toBe(before);
    else expect(after[1]).toEqual({ ...b, translation: "B" });
  });
});
