import { describe, expect, it } from "vitest";
import { padLatin, type PadSide } from "./padLatin";

describe("padLatin", () => {
  it.each([
    ["Claude Code", undefined, " Claude Code "],
    ["Claude Code", "both", " Claude Code "],
    ["Codex", "left", " Codex"],
    ["Codex", "right", "Codex "],
    [42, "both", " 42 "],
    ["a~b", "both", " a~b "],
    ["简体中文", "both", "简体中文"],
    ["日本語", "left", "日本語"],
    ["notes-笔记.md", "both", "notes-笔记.md"],
    ["tab\there", "both", "tab\there"],
    ["", "both", ""],
  ] as [string | number, PadSide | undefined, string][])("%j (%s) gives %j", (value, side, text) => {
    expect(padLatin(value, side)).toBe(text);
  });
});
