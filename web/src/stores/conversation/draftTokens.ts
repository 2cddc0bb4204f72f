// Words for draft matching: lower-cased runs of letters and digits; a run
// holding any Han, Hiragana, Katakana or Hangul character is split into its
// characters, since those scripts do not separate words by spaces.
const RUN = /[\p{L}\p{Nd}]+/gu;
const SPLIT_SCRIPTS = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/u;

export function draftTokens(text: string): string[] {
  const tokens: string[] = [];
  for (const [run] of text.toLowerCase().matchAll(RUN)) {
    if (SPLIT_SCRIPTS.test(run)) tokens.push(...run);
    else tokens.push(run);
  }
  return tokens;
}
