import { describe, expect, it } from "vitest";
import { message } from "../../test/messages";
import { indexOfId, isBackwardsPrompt, needsTranslation, nowText } from "./messageKinds";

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

describe("needsTranslation in the user's language", () => {
  const reply = (fields = {}) => message({ source: "r", original: "Done.", translation: "終わりました。", ...fields });
  const prompt = (fields = {}) => message({ role: "me", source: "p", original: "直して", translation: "Fix it", ...fields });
  it.each([
    ["a reply translated into the user's language", reply({ language: "ja" }), false],
    ["a reply translated into another language", reply({ language: "ko" }), true],
    ["a reply saved before languages were kept", reply(), false],
    ["a reply not translated", reply({ translation: "" }), true],
    ["a reply in another language that failed again", reply({ language: "ko", error: { code: "busy", detail: null } }), false],
    ["a reply the agent wrote in the user's language", reply({ original: "完了", translation: "完了" }), false],
    ["a prompt translated back into the user's language", prompt({ language: "ja" }), false],
    ["a prompt translated back into another language", prompt({ language: "ko" }), true],
    ["a typed text translated into English", message({ role: "me", original: "直して", translation: "Fix it", language: "en" }), false],
  ])("%s", (_name, m, expected) => {
    expect(needsTranslation(m, "ja")).toBe(expected);
  });

  it.each([
    ["untranslated", prompt({ original: "" }), true],
    ["in another language", prompt({ language: "ko" }), true],
    ["in the user's language", prompt({ language: "ja" }), false],
  ])("a session prompt %s is translated back", (_name, m, expected) => {
    expect(isBackwardsPrompt(m, "ja")).toBe(expected);
  });
});
