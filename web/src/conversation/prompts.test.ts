import { describe, expect, it } from "vitest";
import { message } from "../test/messages";
import { markWindow, promptLabel, promptsOf, samePrompts } from "./prompts";

describe("promptLabel", () => {
  it.each([
    ["the first line of the user's words", "Fix the build\nand the tests", "Fix the build"],
    ["the first non-blank line", "\n   \n  second line  ", "second line"],
    ["without backticks, asterisks, hashes and quote marks", "> ## Run `make` **now**", "Run make now"],
    ["nothing for a blank text", "  \n ", ""],
    ["a first line of a megabyte cut to 200 characters", "x".repeat(1 << 20), "x".repeat(200)],
  ])("%s", (_name, original, label) => {
    expect(promptLabel({ original, translation: "" })).toBe(label);
  });

  it("takes the AI-language text while the user's words are unknown", () => {
    expect(promptLabel({ original: "", translation: "# Please *refactor*" })).toBe("Please refactor");
  });

  it("lists only groups that begin with a plain message of the user", () => {
    const groups = [
      [message({ id: "p1", role: "me", original: "one" })],
      [message({ role: "ai", source: "a", original: "reply" })],
      [message({ id: "p2", role: "me", source: "b", translation: "two" })],
    ];
    expect(promptsOf(groups)).toEqual([
      { id: "p1", label: "one", side: "native" },
      { id: "p2", label: "two", side: "ai" },
    ]);
  });
});

describe("the prompts listed again", () => {
  it("are the same while their messages are, and new where a message was replaced", () => {
    const first = message({ role: "me", original: "one" });
    const second = message({ role: "me", source: "b", translation: "two" });
    const reply = message({ role: "ai", source: "r", original: "reply" });
    const before = promptsOf([[first], [reply], [second]]);
    const after = promptsOf([[first], [reply, message({ role: "ai", source: "s", original: "more" })], [second]]);
    expect(after).not.toBe(before);
    expect(samePrompts(before, after)).toBe(true);

    const translated = { ...second, original: "둘" };
    const changed = promptsOf([[first], [reply], [translated]]);
    expect(samePrompts(before, changed)).toBe(false);
    expect(changed[1]).toEqual({ id: second.id, label: "둘", side: "native" });
    expect(samePrompts(before, promptsOf([[first], [reply]]))).toBe(false);
  });
});

describe("the navigator's mark window", () => {
  it.each([
    ["no active prompt", -1, 100, 0, 24],
    ["the start", 0, 100, 0, 24],
    ["the fifth of 30", 4, 30, 0, 24],
    ["the middle", 50, 100, 38, 62],
    ["the twentieth of 30, clamped at the newest end", 19, 30, 6, 30],
    ["the end", 99, 100, 76, 100],
    ["fewer prompts than marks", 3, 5, 0, 5],
  ])("%s", (_name, active, count, start, end) => {
    expect(markWindow(active, count)).toEqual({ start, end });
  });
});
