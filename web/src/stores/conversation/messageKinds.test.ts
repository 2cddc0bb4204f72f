import { describe, expect, it } from "vitest";
import { message } from "../../test/messages";
import { indexOfId, nowText } from "./messageKinds";

describe("nowText", () => {
  it("writes each instant in turn, never the one before", () => {
    const instants: [number, string][] = [
      [0, "1970-01-01T00:00:00.000Z"],
      [0, "1970-01-01T00:00:00.000Z"],
      [1_765_700_000_123, "2025-12-14T08:13:20.123Z"],
      [1_765_700_000_123, "2025-12-14T08:13:20.123Z"],
      [0, "1970-01-01T00:00:00.000Z"],
      [-1, "1969-12-31T23:59:59.999Z"],
    ];
    for (const [now, text] of instants) expect(nowText(now)).toBe(text);
  });
});

describe("indexOfId", () => {
  const list = [message({ id: "a" }), message({ id: "b" }), message({ id: "c" })];
  it.each([
    ["the first", "a", 0],
    ["the last", "c", 2],
    ["one in between", "b", 1],
    ["none", "x", -1],
  ])("%s", (_name, id, index) => {
    expect(indexOfId(list, id)).toBe(index);
  });
});
