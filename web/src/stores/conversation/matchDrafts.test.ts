import { describe, expect, it } from "vitest";
import { message } from "../../test/messages";
import { draftTokens } from "./draftTokens";
import { MatchBudget, matchDrafts } from "./matchDrafts";

const draft = (id: string, translation: string) => message({ id, role: "me", original: `own ${id}`, translation });
const ids = (found: { id: string }[] | null) => found?.map((d) => d.id) ?? null;

describe("draftTokens", () => {
  it.each([
    ["Fix the BUG, please!", ["fix", "the", "bug", "please"]],
    ["run test123 now", ["run", "test123", "now"]],
    ["修复登录错误", ["修", "复", "登", "录", "错", "误"]],
    ["ログインのバグ", ["ロ", "グ", "イ", "ン", "の", "バ", "グ"]],
    ["한국어 문장", ["한", "국", "어", "문", "장"]],
    ["abc漢字 def", ["a", "b", "c", "漢", "字", "def"]],
    ["Ünïcode café", ["ünïcode", "café"]],
  ])("%j", (text, tokens) => {
    expect(draftTokens(text)).toEqual(tokens);
  });
});

describe("matchDrafts", () => {
  const a = draft("a", "Please add a dark mode to the settings page.");
  const b = draft("b", "Also make the sidebar remember its width between runs.");

  it.each([
    ["one draft pasted as it was", "Please add a dark mode to the settings page.", [a], ["a"]],
    ["two drafts pasted in one prompt, in the prompt's order", `${b.translation}\n\n${a.translation}`, [a, b], ["b", "a"]],
    ["a draft with small changes", "Please add the dark mode to the settings page!", [a], ["a"]],
    ["a prompt mostly of other text", `${a.translation} And then rewrite the whole build, test every screen, ship a release and write the notes for it today.`, [a], null],
    ["a draft mostly missing", "Please add a toggle.", [a], null],
    ["an empty draft", "anything at all", [draft("e", "")], null],
    ["a draft longer than the prompt", "Please add", [a], null],
  ])("%s", (_name, prompt, drafts, expected) => {
    expect(ids(matchDrafts(prompt, drafts))).toEqual(expected);
  });

  it.each([
    ["as an exact run", "fix the login bug", ["s"]],
    ["not with a word between", "fix the login page bug", null],
    ["not with one word changed", "fix the logout bug", null],
  ])("a four-token draft matches only %s", (_name, prompt, expected) => {
    expect(ids(matchDrafts(prompt, [draft("s", "Fix the login bug")]))).toEqual(expected);
  });

  it.each([
    ["Chinese, exact", "请修复登录错误", "修复登录错误", ["c"]],
    ["Chinese, one character changed", "修复登陆页面的错误问题", "修复登录页面的错误问题", ["c"]],
    ["Japanese, a few characters added", "ログイン画面のバグを直してください", "ログイン画面のバグを直して", ["c"]],
    ["Japanese, a different sentence", "設定画面の色を変えてください", "ログイン画面のバグを直して", null],
  ])("compares %s character by character", (_name, prompt, translation, expected) => {
    expect(ids(matchDrafts(prompt, [draft("c", translation)]))).toEqual(expected);
  });

  it("refuses a draft that overlaps one already matched by more than half", () => {
    const whole = draft("whole", "please fix the login bug on the settings page");
    const part = draft("part", "the login bug on the settings page");
    expect(ids(matchDrafts("please fix the login bug on the settings page", [whole, part]))).toEqual(["whole"]);
  });

  it("accepts only the exact run once the work budget is spent", () => {
    const prompt = "Please add the dark mode to the settings page!";
    expect(ids(matchDrafts(prompt, [a], new MatchBudget(10)))).toBeNull();
    expect(ids(matchDrafts(a.translation, [a], new MatchBudget(0)))).toEqual(["a"]);
  });

  it("stays within its budget on the largest prompt", () => {
    const words = (n: number, prefix: string) => Array.from({ length: n }, (_, i) => `${prefix}${i % 97}`).join(" ");
    const budget = new MatchBudget(1_000_000);
    expect(matchDrafts(words(4000, "p"), [draft("long", words(2000, "d"))], budget)).toBeNull();
    expect(budget.cells).toBeGreaterThanOrEqual(0);
  });
});
