import { describe, expect, it } from "vitest";
import { japanesePhrases } from "./japanesePhrases";

describe("japanesePhrases", () => {
  it.each([
    ["日本語で入力して、Enterキーを押します。", ["日本語で", "入力して、", "Enterキーを", "押します。"]],
    ["英語の訳文がコピーされます。Claude Codeに貼り付けて送信します。", ["英語の", "訳文が", "コピーされます。", "Claude Codeに", "貼り付けて", "送信します。"]],
    ["このページがそのセッションになり、返信が日本語でここに表示されます。", ["この", "ページがその", "セッションになり、", "返信が", "日本語でここに", "表示されます。"]],
    ["AIの返信を上の入力欄に貼り付けると、日本語で読めます。", ["AIの", "返信を", "上の", "入力欄に", "貼り付けると、", "日本語で", "読めます。"]],
    // Katakana words stay whole, whatever script comes before them.
    ["サーバーのアップデート", ["サーバーの", "アップデート"]],
    // An honorific goes with its word.
    ["アプリをご利用ください", ["アプリを", "ご利用ください"]],
    ["お客様へ", ["お客様へ"]],
    // A lone hiragana between kanji is part of the word.
    ["ファイルを読み込み中", ["ファイルを", "読み込み中"]],
    ["取り消しました", ["取り消しました"]],
    // Closing marks and the particles after them stay on the line before.
    ["「設定」を開く。」", ["「設定」を", "開く。」"]],
    ["（簡体字）中国語", ["（簡体字）", "中国語"]],
    ["", [""]],
    ["Claude Code", ["Claude Code"]],
  ])("%j", (text, phrases) => {
    expect(japanesePhrases(text)).toEqual(phrases);
    expect(japanesePhrases(text).join("")).toBe(text);
  });
});
