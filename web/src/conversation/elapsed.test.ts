import { describe, expect, it } from "vitest";
import { textsFor } from "../texts/useTexts";
import { elapsedSeconds, elapsedText } from "./elapsed";

const en = textsFor("en");
const now = Date.parse("2026-12-14T10:00:00.000Z");
const appeared = now - 7_000;

describe("elapsed time", () => {
  it.each([
    ["0 s", "2026-12-14T10:00:00.000Z", "0s"],
    ["59 s", "2026-12-14T09:59:01.000Z", "59s"],
    ["60 s", "2026-12-14T09:59:00.000Z", "1m 0s"],
    ["75 s", "2026-12-14T09:58:45.000Z", "1m 15s"],
    ["59 min 59 s", "2026-12-14T09:00:01.000Z", "59m 59s"],
    ["an hour", "2026-12-14T09:00:00.000Z", "1h 0m"],
    ["an hour and a quarter", "2026-12-14T08:45:00.000Z", "1h 15m"],
    ["688 min 7 s", "2026-12-13T22:31:53.000Z", "11h 28m"],
    ["a start in the future", "2026-12-14T10:00:05.000Z", "0s"],
    ["an unparsable since, from the line's appearance", "yesterday-ish", "7s"],
    ["no since, from the line's appearance", undefined, "7s"],
  ])("%s", (_name, since, text) => {
    expect(elapsedText(en, elapsedSeconds(since, appeared, now))).toBe(text);
  });
});

describe("elapsed time over an hour", () => {
  it.each([
    ["en", "11h 28m"],
    ["ja", "11時間28分"],
    ["ko", "11시간 28분"],
    ["zh-Hans", "11 小时 28 分"],
  ] as const)("%s shows hours and minutes", (language, text) => {
    expect(elapsedText(textsFor(language), 688 * 60 + 7)).toBe(text);
  });
});
