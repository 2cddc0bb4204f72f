// Words for draft matching: lower-cased runs of letters and digits; a run
// holding any Han, Hiragana, Katakana or Hangul character is split into its
// characters, since those scripts do not separate words by spaces.
const RUN = /[\p{L}\p{Nd}]+/gu;
const SPLIT_SCRIPTS = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/u;

// With `limit`, stops once more than that many are found: a caller that only
// needs to know a text is too long need not split all of it.
export function draftTokens(text: string, limit = Infinity): string[] {
  const tokens: string[] = [];
  for (const [run] of text.toLowerCase().matchAll(RUN)) {
    if (SPLIT_SCRIPTS.test(run)) tokens.push(...run);
    else tokens.push(run);
    if (tokens.length > limit) break;
  }
  return tokens;
}
