import { describe, expect, it } from "vitest";
import { languageNameInText } from "./languageNames";
import { textTables, type InterfaceLanguage } from "./tables";

// The program's languages, as its list gives them.
const CODES = ["en", "zh-Hans", "zh-Hant", "ja", "ko", "es", "fr", "de", "pt", "it", "ru", "uk", "pl", "nl", "tr", "ar", "hi", "id", "vi", "th"];
const languages = [
  { code: "en", englishName: "English", nativeName: "English" },
  { code: "ko", englishName: "Korean", nativeName: "한국어" },
  { code: "xx", englishName: "Xish", nativeName: "Xese" },
];
const interfaceLanguages = Object.keys(textTables) as InterfaceLanguage[];

// What each interface language writes its running text in.
const SCRIPT: Record<InterfaceLanguage, RegExp> = {
  en: /^[A-Za-z ]+$/,
  ja: /^[\p{Script=Han}\p{Script=Katakana}\p{Script=Hiragana}ー]+$/u,
  ko: /^[\p{Script=Hangul}() ]+$/u,
  "zh-Hans": /^\p{Script=Han}+$/u,
};

describe("language names in running text", () => {
  it.each([
    ["ko", "en", "영어"],
    ["ja", "en", "英語"],
    ["zh-Hans", "en", "英文"],
    ["en", "ko", "Korean"],
    ["en", "zh-Hans", "Simplified Chinese"],
    ["ja", "ko", "韓国語"],
    ["ko", "ja", "일본어"],
    ["zh-Hans", "ja", "日文"],
    ["ja", "ja", "日本語"],
  ])("in %s, %s is %s", (ui, code, name) => {
    expect(languageNameInText(code, ui, languages)).toBe(name);
  });

  it.each(interfaceLanguages)("%s names every language of the program in its own script", (ui) => {
    for (const code of CODES) expect(languageNameInText(code, ui, languages), code).toMatch(SCRIPT[ui]);
  });

  it("falls back to the English table before the interface language is known, then to the list's name, then the code", () => {
    expect(languageNameInText("ko", "auto", languages)).toBe("Korean");
    expect(languageNameInText("xx", "ja", languages)).toBe("Xese");
    expect(languageNameInText("yy", "ja", languages)).toBe("yy");
  });

  it("gives Korean names that end without a final consonant, so the particles after them take one form", () => {
    for (const code of CODES) {
      const syllables = [...languageNameInText(code, "ko", languages)].filter((c) => /\p{Script=Hangul}/u.test(c));
      const last = syllables[syllables.length - 1].codePointAt(0)! - 0xac00;
      expect(last % 28, code).toBe(0);
    }
  });
});
