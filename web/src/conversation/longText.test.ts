import { describe, expect, it } from "vitest";
import { FOLD_CHARS, HEAD_CHARS, HEAD_LINES, PIECE_CHARS, foldedHead, pieces } from "./longText";

const lines = (count: number, width: number) => Array.from({ length: count }, (_, i) => `${i}`.padEnd(width, "x")).join("\n");

describe("foldedHead", () => {
  it.each([
    ["a text up to the fold", "a".repeat(FOLD_CHARS), null],
    ["one line of a megabyte", "0123456789abcdef".repeat(65536), "0123456789abcdef".repeat(65536).slice(0, HEAD_CHARS)],
    ["a log of short lines", lines(3000, 60), lines(HEAD_LINES, 60)],
    ["long lines, cut at the last line break before the limit", lines(100, 1000), lines(2, 1000)],
  ])("%s", (_name, text, head) => {
    expect(foldedHead(text)).toBe(head);
  });

  it("never splits a character outside the basic plane", () => {
    const text = "a" + "😀".repeat(FOLD_CHARS);
    const head = foldedHead(text)!;
    expect(head.length).toBeLessThanOrEqual(HEAD_CHARS);
    expect(head.endsWith("😀")).toBe(true);
  });
});

describe("pieces", () => {
  it.each([
    ["a line without breaks", "z".repeat(10_001), [4000, 4000, 2001]],
    ["lines of 100", lines(100, 99), [4000, 4000, 1999]],
  ])("cuts %s into pieces that join to the text", (_name, text, sizes) => {
    const parts = pieces(text, 4000);
    expect(parts.join("")).toBe(text);
    expect(parts.map((p) => p.length)).toEqual(sizes);
  });

  it("ends a piece at a line break in its last quarter", () => {
    const text = "a".repeat(3500) + "\n" + "b".repeat(3000);
    expect(pieces(text, 4000).map((p) => p.length)).toEqual([3501, 3000]);
  });

  // Each piece looks for its line break in its own last quarter only: looking
  // back over the whole text before it took 5 s for a line of 10 MB, all in
  // the frame that "Show all" drew.
  it("cuts a line of 10 MB in a moment", () => {
    const line = "0123456789abcdef".repeat(655_360);
    const started = performance.now();
    const parts = pieces(line);
    expect(performance.now() - started).toBeLessThan(1000);
    expect(parts.join("")).toBe(line);
    expect(parts.every((p) => p.length === PIECE_CHARS || p === parts[parts.length - 1])).toBe(true);
  });
});
