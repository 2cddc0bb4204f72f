import { beforeEach, describe, expect, it } from "vitest";
import { keepUnsent, readUnsent, UNSENT_KEY } from "./unsentText";

const broken = () => {
  throw new Error("no storage");
};

beforeEach(() => window.localStorage.clear());

describe("the unsent text in the page's storage", () => {
  it.each([
    ["a text", "아직 보내지 않은 글\n둘째 줄", "아직 보내지 않은 글\n둘째 줄"],
    ["white space only", "  ", "  "],
    ["the empty text, which removes it", "", null],
  ])("%s", (_name, text, stored) => {
    window.localStorage.setItem(UNSENT_KEY, "before");
    keepUnsent(text);
    expect(window.localStorage.getItem(UNSENT_KEY)).toBe(stored);
    expect(readUnsent()).toBe(stored ?? "");
  });

  it("reads as nothing typed when nothing is kept or storage is unavailable, and a failed write is ignored", () => {
    expect(readUnsent()).toBe("");
    expect(readUnsent(broken)).toBe("");
    expect(() => keepUnsent("text", broken)).not.toThrow();
  });
});
