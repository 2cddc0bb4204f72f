import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createWholeDrawing } from "./wholeDrawing";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// Which waits have ended after the steps.
async function ended(steps: (drawing: ReturnType<typeof createWholeDrawing>, waits: Promise<string>[]) => void) {
  const drawing = createWholeDrawing();
  const waits: Promise<string>[] = [];
  const done: string[] = [];
  steps(drawing, waits);
  waits.forEach((w) => void w.then((id) => done.push(id)));
  await vi.advanceTimersByTimeAsync(0);
  return done;
}

describe("waiting for a conversation drawn whole", () => {
  it.each([
    ["ends when told for its conversation", (d: ReturnType<typeof createWholeDrawing>, w: Promise<string>[]) => {
      w.push(d.wait("a").then(() => "a"));
      d.told("a");
    }, ["a"]],
    ["goes on when told for another", (d: ReturnType<typeof createWholeDrawing>, w: Promise<string>[]) => {
      w.push(d.wait("a").then(() => "a"));
      d.told("b");
    }, []],
    ["ends a wait that a newer one replaces", (d: ReturnType<typeof createWholeDrawing>, w: Promise<string>[]) => {
      w.push(d.wait("a").then(() => "a"));
      w.push(d.wait("b").then(() => "b"));
    }, ["a"]],
  ])("%s", async (_name, steps, expected) => {
    expect(await ended(steps)).toEqual(expected);
  });

  it("ends by itself once the window has drawn nothing for a while", async () => {
    const drawing = createWholeDrawing();
    let done = false;
    void drawing.wait("a", 1000).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });
});
