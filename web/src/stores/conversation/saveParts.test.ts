import { describe, expect, it } from "vitest";
import { message, step } from "../../test/messages";
import { saveParts } from "./saveParts";

// Each message weighs 200 characters beside its texts.
const sized = (...texts: number[]) => texts.map((n, i) => message({ id: `m${i}`, original: "a".repeat(n) }));

describe("a whole save's parts", () => {
  it.each([
    ["all in one part when they fit", sized(100, 100, 100), 1000, [3]],
    ["a new part where the next would pass the limit", sized(300, 300, 300), 1000, [2, 1]],
    ["a message larger than a part stands alone", sized(100, 5000, 100), 1000, [1, 1, 1]],
    ["no messages: one empty part", [], 1000, [0]],
  ])("%s", (_name, messages, limit, sizes) => {
    const parts = saveParts(messages, limit);
    expect(parts.map((p) => p.length)).toEqual(sizes);
    expect(parts.flat()).toEqual(messages);
  });

  it("weighs a step's detail", () => {
    const steps = [0, 1].map((i) => message({ id: `s${i}`, extra: { ...step("x".repeat(700)) } }));
    expect(saveParts(steps, 1500).map((p) => p.length)).toEqual([1, 1]);
  });
});
