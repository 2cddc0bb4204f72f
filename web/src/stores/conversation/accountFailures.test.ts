import { describe, expect, it } from "vitest";
import { createAccountWaits, waitKey, waitsForAccount } from "./accountFailures";

describe("waitsForAccount", () => {
  it.each([
    ["signed out", { code: "signed_out", detail: null }, true],
    ["the service out of reach", { code: "network", detail: "connection refused" }, true],
    ["the service busy", { code: "busy", detail: "req-1" }, false],
    ["a text too long", { code: "too_long", detail: null }, false],
    ["cancelled", { code: "cancelled", detail: null }, false],
    ["no failure", null, false],
    ["no failure known", undefined, false],
  ])("%s", (_name, error, expected) => {
    expect(waitsForAccount(error)).toBe(expected);
  });
});

describe("the messages waiting for the account", () => {
  type Step = ["failed", string, string] | ["answered"] | ["forget", string] | ["take", string, string[]];
  it.each<[string, Step[]]>([
    ["nothing is due before the account answers", [["failed", "a", "k1"], ["take", "a", []]]],
    ["what failed before the answer is due once, in its own conversation", [["failed", "a", "k1"], ["failed", "b", "k2"], ["answered"], ["take", "a", ["k1"]], ["take", "a", []], ["take", "b", ["k2"]]]],
    ["what fails after the answer waits for the next", [["answered"], ["failed", "a", "k1"], ["take", "a", []], ["answered"], ["take", "a", ["k1"]]]],
    ["a conversation forgotten has nothing due", [["failed", "a", "k1"], ["answered"], ["forget", "a"], ["take", "a", []]]],
    ["answers again add to what is due", [["failed", "a", "k1"], ["answered"], ["failed", "a", "k2"], ["answered"], ["take", "a", ["k1", "k2"]]]],
  ])("%s", (_name, steps) => {
    const waits = createAccountWaits();
    for (const step of steps) {
      if (step[0] === "failed") waits.failed(step[1], step[2]);
      else if (step[0] === "answered") waits.answered();
      else if (step[0] === "forget") waits.forget(step[1]);
      else expect([...waits.takeDue(step[1])]).toEqual(step[2]);
    }
  });

  it.each([
    ["a session message: its entry key", { id: "m1", source: "k1" }, "k1"],
    ["a typed text: its id", { id: "m1" }, "m1"],
    ["a typed text read from a file", { id: "m1", source: null }, "m1"],
  ])("keys %s", (_name, m, key) => {
    expect(waitKey(m)).toBe(key);
  });
});
