import { describe, expect, it } from "vitest";
import { message } from "../../test/messages";
import { draftTokens } from "./draftTokens";
import { MatchBudget, matchDrafts, matchTokens } from "./matchDrafts";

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

  it("stops after one token past its limit", () => {
    expect(draftTokens("one two three four five", 2)).toEqual(["one", "two", "three"]);
    expect(draftTokens("修复登录", 1)).toEqual(["修", "复", "登", "录"]);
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
    ["a prompt of exactly twice the draft's words", `${a.translation} one two three four five six seven eight nine`, [a], ["a"]],
    ["a prompt of one word more", `${a.translation} one two three four five six seven eight nine ten`, [a], null],
    ["no draft at all", a.translation, [], null],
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
    expect(budget.spent).toBeLessThanOrEqual(1_000_000);
  });
});

// Prose of n words from a small vocabulary, the same for the same seed, so
// that unrelated drafts still share many words.
const VOCABULARY = (
  "the a to of and in is that it for on with as this be are we can not you all should when from " +
  "page button list file test build error user window text open close save load change add remove " +
  "keep show hide each every before after first last new old small large fast slow again still only " +
  "please make sure also then but so if while because which where what how why more less same other"
).split(" ");
function prose(n: number, seed: number): string[] {
  let x = seed;
  return Array.from({ length: n }, () => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return VOCABULARY[Math.floor((x / 2147483648) * VOCABULARY.length)];
  });
}
// A pasted draft with a few words edited (at even spacing) and words added.
function pasted(words: string[], edited: number, before: string[], after: string[]): string {
  const edited_ = words.map((w, i) => (i % Math.floor(words.length / edited) === 7 ? `edited${i}` : w));
  return [...before, ...edited_, ...after].join(" ");
}

describe("matchDrafts on long pasted drafts", () => {
  const d300 = prose(300, 1);
  const d600 = prose(600, 2);
  const d200 = prose(200, 3);
  const d1200 = prose(1200, 16);
  const d2000 = prose(2000, 17);
  const d3000 = prose(3000, 18);
  const unrelated = Array.from({ length: 10 }, (_, i) => draft(`u${i}`, prose(60, 100 + i).join(" ")));

  it.each([
    ["300 words, 3 edited, 150 added after", pasted(d300, 3, [], prose(150, 4)), [draft("r", d300.join(" "))]],
    ["300 words, 3 edited, 150 added before", pasted(d300, 3, prose(150, 5), []), [draft("r", d300.join(" "))]],
    ["600 words, 3 edited, 30 added", pasted(d600, 3, [], prose(30, 6)), [draft("r", d600.join(" "))]],
    ["the right draft after 10 unrelated 60-word drafts", pasted(d200, 3, [], prose(40, 7)), [...unrelated, draft("r", d200.join(" "))]],
    // The first window of these reaches the prompt's end.
    ["1,200 words, 1 edited, 600 added after", pasted(d1200, 1, [], prose(600, 11)), [draft("r", d1200.join(" "))]],
    ["1,200 words, 1 edited, 600 added before", pasted(d1200, 1, prose(600, 12), []), [draft("r", d1200.join(" "))]],
    ["2,000 words, 1 edited, 10 added", pasted(d2000, 1, [], prose(10, 13)), [draft("r", d2000.join(" "))]],
    ["3,000 words, 1 edited, 1,000 added", pasted(d3000, 1, prose(500, 14), prose(500, 15)), [draft("r", d3000.join(" "))]],
  ])("%s", (_name, prompt, drafts) => {
    expect(ids(matchDrafts(prompt, drafts))).toEqual(["r"]);
  });

  it("keeps the best match found when the budget runs out", () => {
    // A 20-token draft with one word edited, then more text: the first window
    // (20 x 30 cells) already holds the match; the budget allows only it.
    const words = prose(20, 8);
    const prompt = pasted(words, 1, [], prose(15, 9));
    expect(ids(matchDrafts(prompt, [draft("r", words.join(" "))], new MatchBudget(600)))).toEqual(["r"]);
  });

  it("gives every draft its own budget", () => {
    const words = prose(20, 8);
    const prompt = pasted(words, 1, [], prose(15, 9));
    const drafts = [draft("u", prose(20, 10).join(" ")), draft("r", words.join(" "))];
    expect(ids(matchDrafts(prompt, drafts, new MatchBudget(600)))).toEqual(["r"]);
  });
});

// The plain window loop, without shortcuts or budget: what the search must
// find whenever its budget suffices.
function referenceMatch(d: string[], p: string[]): number[] | null {
  if (d.length === 0 || d.length > p.length) return null;
  for (let s = 0; s + d.length <= p.length; s++) {
    if (d.every((t, k) => p[s + k] === t)) return d.map((_, k) => s + k);
  }
  if (d.length < 5 || p.length > 4000) return null;
  const window = Math.ceil(1.5 * d.length);
  let best: number[] = [];
  for (let s = 0; s + best.length < p.length; s++) {
    const w = p.slice(s, Math.min(p.length, s + window));
    const t = Array.from({ length: d.length + 1 }, () => new Array<number>(w.length + 1).fill(0));
    for (let i = d.length - 1; i >= 0; i--)
      for (let j = w.length - 1; j >= 0; j--) t[i][j] = d[i] === w[j] ? t[i + 1][j + 1] + 1 : Math.max(t[i + 1][j], t[i][j + 1]);
    const taken: number[] = [];
    for (let i = 0, j = 0; i < d.length && j < w.length; ) {
      if (d[i] === w[j]) {
        taken.push(s + j);
        i++;
        j++;
      } else if (t[i + 1][j] >= t[i][j + 1]) i++;
      else j++;
    }
    if (taken.length > best.length) best = taken;
  }
  return best.length >= 0.8 * d.length ? best : null;
}

describe("matchTokens", () => {
  it("finds what the plain window loop finds", () => {
    let x = 42;
    const next = (n: number) => {
      x = (x * 1103515245 + 12345) % 2147483648;
      return Math.floor((x / 2147483648) * n);
    };
    const letters = "abcdefgh";
    let matched = 0;
    for (let round = 0; round < 400; round++) {
      const d = Array.from({ length: 5 + next(25) }, () => letters[next(letters.length)]);
      // The draft copied with edits, between other tokens, sometimes twice.
      const copy = () => d.flatMap((t) => (next(10) < 2 ? [letters[next(8)]] : next(10) < 1 ? [] : next(10) < 1 ? [t, letters[next(8)]] : [t]));
      const noise = () => Array.from({ length: next(30) }, () => letters[next(letters.length)]);
      const p = [...noise(), ...copy(), ...noise(), ...(next(2) ? copy() : []), ...noise()];
      const expected = referenceMatch(d, p);
      if (expected) matched++;
      expect(matchTokens(d, p, new MatchBudget(Number.MAX_SAFE_INTEGER)), `${d.join("")} in ${p.join("")}`).toEqual(expected);
    }
    expect(matched).toBeGreaterThan(100);
  });
});
