// Where a Japanese text may break between lines: between its phrases, never
// inside a word. A phrase begins with its content (kanji, katakana, Latin
// letters and digits, an opening bracket) and ends with the hiragana that
// follow it (particles, verb endings) and any marks after them. So a break
// comes after a comma or a full stop, or where content follows a particle or
// at least two hiragana; a lone other hiragana between kanji is part of a
// word ("貼り付け", "読み込み"). An honorific お or ご goes with its word.
const HIRAGANA = /\p{Script=Hiragana}/u;
const PARTICLE = /[をがにでのはともへやか]/;
const CONTENT_START = /[\p{Script=Han}\p{Script=Katakana}A-Za-z0-9「『（【〔“]/u;
// Katakana that never begin a line: small kana and the long-vowel mark.
const NOT_AT_LINE_START = /[ァィゥェォッャュョヮヵヶー]/;
const SENTENCE_MARK = /[、。，．！？：；,.!?:;]/;
const CLOSING_BRACKET = /[」』）】〕”]/;
const HONORIFIC = /[おご]/;

// Where a phrase may begin before chars[i], if anywhere: i, or i - 1 for an
// honorific.
function phraseStart(chars: string[], i: number): number | null {
  const prev = chars[i - 1];
  const c = chars[i];
  if (SENTENCE_MARK.test(c) || CLOSING_BRACKET.test(c) || NOT_AT_LINE_START.test(c)) return null;
  if (SENTENCE_MARK.test(prev)) return i;
  if (!CONTENT_START.test(c)) return null;
  if (CLOSING_BRACKET.test(prev)) return i;
  if (!HIRAGANA.test(prev)) return null;
  let run = 1;
  while (run < i && HIRAGANA.test(chars[i - 1 - run])) run++;
  if (HONORIFIC.test(prev)) return run >= 2 ? i - 1 : null;
  return run >= 2 || PARTICLE.test(prev) ? i : null;
}

export function japanesePhrases(text: string): string[] {
  const chars = [...text];
  const starts: number[] = [0];
  for (let i = 1; i < chars.length; i++) {
    const start = phraseStart(chars, i);
    if (start !== null && start > starts[starts.length - 1]) starts.push(start);
  }
  return starts.map((start, k) => chars.slice(start, starts[k + 1] ?? chars.length).join(""));
}
