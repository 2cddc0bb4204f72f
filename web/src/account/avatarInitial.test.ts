import { describe, expect, it } from "vitest";
import { avatarInitial } from "./avatarInitial";

describe("avatarInitial", () => {
  it.each([
    ["a Latin name", "mina", "M"],
    ["white space around it", "  mina ", "M"],
    ["an emoji before the name", "😀Mina", "😀"],
    ["a character outside the BMP", "𠮷野家", "𠮷"],
    ["an emoji made of several joined ones", "👩‍👩‍👧 family", "👩‍👩‍👧"],
    ["a flag", "🇯🇵Kenji", "🇯🇵"],
    ["a letter with a combining mark", "e\u0301lodie", "E\u0301"],
    ["a Hangul name", "민아", "민"],
    ["a letter whose upper case is two letters", "ßen", "ß"],
    ["nothing but white space", "   ", ""],
    ["nothing", "", ""],
  ])("%s", (_name, nickname, initial) => {
    expect(avatarInitial(nickname)).toBe(initial);
  });
});
