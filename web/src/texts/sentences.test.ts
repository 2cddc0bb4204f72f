import { describe, expect, it } from "vitest";
import { joinSentences } from "./sentences";
import { textsFor } from "./useTexts";

describe("joinSentences", () => {
  it.each([
    ["English", ["You have 0.1.1.", "Download it."], "You have 0.1.1. Download it."],
    ["Korean", ["현재 버전은 0.1.1입니다.", "다운로드하세요."], "현재 버전은 0.1.1입니다. 다운로드하세요."],
    ["Japanese", ["現在のバージョンは0.1.1です。", "ダウンロードしてください。"], "現在のバージョンは0.1.1です。ダウンロードしてください。"],
    ["Chinese", ["当前版本为 0.1.1。", "请下载。"], "当前版本为 0.1.1。请下载。"],
    ["empty parts left out", ["", "One.", ""], "One."],
    ["nothing", [], ""],
  ])("%s", (_name, sentences, joined) => {
    expect(joinSentences(sentences)).toBe(joined);
  });

  it.each(["ja", "zh-Hans"] as const)("%s update texts join without a space", (language) => {
    const t = textsFor(language);
    expect(joinSentences([t.update.mandatoryHint, t.update.current("0.1.1"), t.update.manual])).not.toMatch(/。 /);
  });
});
