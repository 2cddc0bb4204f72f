import { describe, expect, it } from "vitest";
import { isPutOff, LATER_FOR, LATER_KEY, readPutOff, rememberPutOff } from "./updateLater";

const now = Date.UTC(2026, 11, 14, 12);
const hours = (n: number) => n * 60 * 60 * 1000;

describe("isPutOff", () => {
  it.each([
    ["the same version three hours ago", JSON.stringify({ version: "1.2.0", at: now - hours(3) }), true],
    ["just under a day ago", JSON.stringify({ version: "1.2.0", at: now - LATER_FOR + 1 }), true],
    ["exactly a day ago", JSON.stringify({ version: "1.2.0", at: now - LATER_FOR }), false],
    ["another version", JSON.stringify({ version: "1.2.1", at: now - hours(3) }), false],
    ["just now", JSON.stringify({ version: "1.2.0", at: now }), true],
    ["a minute ahead (the clock went back)", JSON.stringify({ version: "1.2.0", at: now + 60_000 }), false],
    ["a day ahead", JSON.stringify({ version: "1.2.0", at: now + hours(24) }), false],
    ["nothing stored", null, false],
    ["not JSON", "{version", false],
    ["a bare number", "12", false],
    ["JSON null", "null", false],
    ["a textual time", JSON.stringify({ version: "1.2.0", at: String(now) }), false],
    ["no time", JSON.stringify({ version: "1.2.0" }), false],
  ])("%s", (_, stored, expected) => {
    expect(isPutOff(stored, "1.2.0", now)).toBe(expected);
  });
});

describe("the stored mark", () => {
  it("is written and read under kavo.updateLater", () => {
    rememberPutOff("1.2.0", now);
    expect(JSON.parse(window.localStorage.getItem(LATER_KEY)!)).toEqual({ version: "1.2.0", at: now });
    expect(readPutOff()).toBe(window.localStorage.getItem(LATER_KEY));
  });

  it("unavailable storage reads as nothing and a write is ignored", () => {
    const broken = () => {
      throw new Error("no storage");
    };
    expect(readPutOff(broken)).toBeNull();
    expect(() => rememberPutOff("1.2.0", now, broken)).not.toThrow();
  });
});
