import { describe, expect, it } from "vitest";
import { nowText } from "./messageKinds";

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
