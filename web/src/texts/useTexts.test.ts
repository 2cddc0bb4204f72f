import { describe, expect, it } from "vitest";
import { preferredInterfaceLanguage } from "./preferredLanguage";
import { languageName, textsFor } from "./useTexts";
import { textTables } from "./tables";

const languages = [{ code: "ko", englishName: "Korean", nativeName: "한국어" }];

describe("texts", () => {
  it("names a language natively, or by its code when not listed", () => {
    expect(languageName("ko", languages)).toBe("한국어");
    expect(languageName("xx", languages)).toBe("xx");
  });

  it("picks the table of a resolved language, English for anything else", () => {
    expect(textsFor("ko")).toBe(textTables.ko);
    expect(textsFor("auto")).toBe(textTables.en);
    expect(textsFor("toString")).toBe(textTables.en);
  });

  it.each([
    [["zh-TW"], "zh-Hans"],
    [["fr-FR", "ja"], "ja"],
    [["fr"], "en"],
    [["KO_kr"], "ko"],
    [[], "en"],
  ])("the system preferring %j gives %s", (preferred, language) => {
    expect(preferredInterfaceLanguage(preferred)).toBe(language);
  });
});
